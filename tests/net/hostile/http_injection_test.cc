// A server (or what it names in a Location) must not steer what the client
// writes: no header lines injected through a host, no field names that are
// not tokens, no schemes other than HTTP's.
#include <gtest/gtest.h>

#include "base/format.h"
#include "net/http/client.h"
#include "net/http/request_writer.h"
#include "servers/hostile_server.h"

namespace orvane::net::http {
namespace {

using base::Context;
using testing::HostileConn;
using testing::HostileServer;

// Answers every request head with a redirect to `location`.
HostileServer Redirector(const std::string& location) {
  return HostileServer([location](HostileConn& conn) {
    while (!conn.ReadHead().empty()) {
      conn.Write("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
    }
  });
}

// Through a plain proxy, an http request is written in absolute form and an
// https one opens with CONNECT; a Location whose host carries a line break
// reaches neither: it is refused when the Location is parsed.
TEST(HostileRedirectTest, LineBreaksInALocationHostNeverReachAProxy) {
  struct Case {
    std::string location, escape;
  } cases[] = {
      {"http://evil%0d%0aInjected%3a%20yes/", "%0d"},
      {"https://evil%0D%0AInjected%3A%20yes/", "%0D"},
      {"http://evil%0aInjected%3a%20yes:80/", "%0a"},
      {"https://a%00Injected/", "%00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    HostileServer proxy = Redirector(c.location);
    ClientOptions opts;
    opts.proxy = [&](const url::Url&) -> base::Result<std::optional<url::Url>> {
      return std::optional<url::Url>(url::Parse(proxy.Url()).value());
    };
    Client client(opts);
    auto r = client.Get(Context::Background(), "http://origin.test/start");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              base::Sprintf("Get \"http://origin.test/start\": failed to parse Location header %q: parse %q: "
                            "invalid URL escape %q",
                            c.location, c.location, c.escape));
    std::string seen = proxy.Received(1);
    EXPECT_TRUE(seen.starts_with("GET http://origin.test/start HTTP/1.1\r\nHost: origin.test\r\n")) << seen;
    EXPECT_EQ(seen.find("Injected"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("CONNECT"), std::string::npos) << seen;
    EXPECT_EQ(proxy.AcceptedConnections(), 1);
  }
}

// Keeps what is written; reads end at once.
class WriteRecorder final : public Conn {
 public:
  base::Result<size_t> Read(const Context&, std::span<char>) override { return base::Fail(base::EofError()); }
  base::Error Write(const Context&, std::string_view data) override {
    written.append(data);
    return {};
  }
  base::Error CloseWrite() override { return {}; }
  void Close() override {}
  std::string written;
};

// Hosts the URL parser could never produce (a URL built by hand, or by a
// proxy configuration) are refused by the writer itself.
TEST(HostileRedirectTest, WriterRefusesUncheckedHostsAndNonTokenNames) {
  url::Url bad = url::Parse("http://origin.test/p").value();
  bad.host = "origin.test\r\nInjected: yes";
  url::Url good = url::Parse("https://origin.test/").value();
  struct Case {
    std::string name;
    url::Url target;
    Header header;
    std::string want;
  } cases[] = {
      {"host with a line break", bad, {}, "http: invalid Host header"},
      {"host with a space", [] {
         url::Url u = url::Parse("http://h/").value();
         u.host = "a b";
         return u;
       }(), {}, "http: invalid Host header"},
      {"field name with a line break", good, {{"X-A\r\nInjected", "yes"}},
       "net/http: invalid header field name \"X-A\\r\\nInjected\""},
      {"field name with a colon", good, {{"X-A: b", "c"}}, "net/http: invalid header field name \"X-A: b\""},
      {"empty field name", good, {{"", "c"}}, "net/http: invalid header field name \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto connect = internal::ConnectRequestHead(c.target, c.header);
    ASSERT_FALSE(connect);
    EXPECT_EQ(connect.error().message(), c.want);

    WriteRecorder conn;
    Request req("GET", c.target.String());
    req.header = c.header;
    base::Error e = internal::WriteRequest(Context::Background(), conn, req, c.target, {});
    EXPECT_EQ(e.message(), c.want);
    EXPECT_EQ(conn.written, "");
  }
}

TEST(HostileRedirectTest, FieldNamesThatAreNotTokensFailBeforeAnythingIsSent) {
  HostileServer server([](HostileConn& conn) { conn.ReadHead(); });
  struct Case {
    std::string name, want;
  } cases[] = {
      {"X-A\r\nInjected", "\"X-A\\r\\nInjected\""},
      {"Bad Name", "\"Bad Name\""},
      {"X(y)", "\"X(y)\""},
      {"\xc3\x9c", "\"\xc3\x9c\""},  // printable, so quoted as it is
  };
  Client client;
  for (const auto& c : cases) {
    Request req("GET", server.Url());
    req.header.Set(c.name, "v");
    auto r = client.Do(Context::Background(), std::move(req));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), base::Sprintf("Get %q: net/http: invalid header field name %s", server.Url(), c.want));
  }
  EXPECT_EQ(server.AcceptedConnections(), 0);

  // The same for the extra fields of a CONNECT: nothing reaches the proxy.
  ClientOptions opts;
  opts.proxy = [&](const url::Url&) -> base::Result<std::optional<url::Url>> {
    return std::optional<url::Url>(url::Parse(server.Url()).value());
  };
  opts.proxy_connect_header.Set("X-Token\r\nInjected", "yes");
  Client proxied(opts);
  auto r = proxied.Get(Context::Background(), "https://origin.test/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "Get \"https://origin.test/\": net/http: invalid header field name \"X-Token\\r\\nInjected\"");
  ASSERT_TRUE(server.WaitReceived(Context::Background(), 1, ""));
  EXPECT_EQ(server.Received(1), "");
}

// The request line a proxy sees names the target without the user
// information of its URL.
TEST(HostileRedirectTest, AbsoluteFormLeavesOutUserInformation) {
  HostileServer proxy([](HostileConn& conn) {
    if (!conn.ReadHead().empty()) conn.Write("HTTP/1.1 204 No Content\r\n\r\n");
    conn.ReadHead();
  });
  ClientOptions opts;
  opts.proxy = [&](const url::Url&) -> base::Result<std::optional<url::Url>> {
    return std::optional<url::Url>(url::Parse(proxy.Url()).value());
  };
  Client client(opts);
  auto r = client.Get(Context::Background(), "http://user:secret@origin.test:8080/p?q=1#frag");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->status, "204 No Content");
  std::string seen = proxy.Received(1);
  EXPECT_TRUE(seen.starts_with("GET http://origin.test:8080/p?q=1 HTTP/1.1\r\nHost: origin.test:8080\r\n")) << seen;
  EXPECT_EQ(seen.find("secret"), std::string::npos) << seen;
}

TEST(HostileRedirectTest, RedirectsToOtherSchemesFailAndAreNotDialled) {
  HostileServer other([](HostileConn& conn) { conn.ReadHead(); });
  struct Case {
    std::string location, want;
  } cases[] = {
      {"ftp://" + other.Addr() + "/file", "unsupported protocol scheme \"ftp\""},
      {"file:///etc/passwd", "unsupported protocol scheme \"file\""},
      {"gopher://" + other.Addr() + "/", "unsupported protocol scheme \"gopher\""},
      {"HTTPX://" + other.Addr() + "/", "unsupported protocol scheme \"httpx\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    HostileServer server = Redirector(c.location);
    Client client;
    auto r = client.Get(Context::Background(), server.Url("/start"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), base::Sprintf("Get %q: %s", c.location, c.want));
    EXPECT_EQ(server.AcceptedConnections(), 1);
  }
  EXPECT_EQ(other.AcceptedConnections(), 0);

  // Not following redirects still hands the redirect back as it is.
  HostileServer server = Redirector("ftp://" + other.Addr() + "/file");
  ClientOptions no_follow;
  no_follow.max_redirects = 0;
  Client client(no_follow);
  auto r = client.Get(Context::Background(), server.Url());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->status, "302 Found");
}

}  // namespace
}  // namespace orvane::net::http
