// Kept-alive connections that stirred while idle are not reused, and
// streamed request bodies reach the server as the reader yields them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "base/format.h"
#include "net/http/client.h"
#include "servers/hostile_server.h"
#include "tap_conn.h"

namespace orvane::net::http {
namespace {

using base::Context;
using testing::HostileConn;
using testing::HostileServer;
using testing::TapDialer;

// Ends a context when the test leaves its scope, so a script waiting on it
// never outlives a failed assertion.
struct Signal {
  std::pair<Context, base::CancelFunc> pair = Context::WithCancel(Context::Background());
  ~Signal() { pair.second(); }
  void Fire() { pair.second(); }
  const Context& ctx() const { return pair.first; }
};

// A streamed body that hands out its pieces one by one, each only after
// `gate` allows it.
class GatedReader final : public Reader {
 public:
  GatedReader(std::vector<std::string> pieces, std::function<void(size_t)> gate)
      : pieces_(std::move(pieces)), gate_(std::move(gate)) {}
  base::Result<size_t> Read(const Context&, std::span<char> buf) override {
    if (next_ == pieces_.size()) return base::Fail(base::EofError());
    gate_(next_);
    const std::string& p = pieces_[next_++];
    std::memcpy(buf.data(), p.data(), p.size());
    return p.size();
  }

 private:
  std::vector<std::string> pieces_;
  std::function<void(size_t)> gate_;
  size_t next_ = 0;
};

TEST(HostileIdleConnTest, ConnectionThatStirredWhileIdleIsDroppedAndDialledAnew) {
  struct Case {
    std::string name;
    std::function<void(HostileConn&)> stir;
  } cases[] = {
      {"server pushed a response early",
       [](HostileConn& c) { c.Write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\npushed"); }},
      {"server closed the connection", [](HostileConn& c) { c.Close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Signal idle;
    HostileServer server([&](HostileConn& conn) {
      if (conn.index() == 1) {
        if (conn.ReadHead().empty()) return;
        conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
        idle.ctx().Wait();
        if (!conn.ctx().Done()) c.stir(conn);
      }
      while (!conn.ReadHead().empty()) conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo");
    });
    struct FireOnExit {
      Signal& s;
      ~FireOnExit() { s.Fire(); }
    } release_script{idle};  // before the server joins its scripts
    TapDialer taps;
    ClientOptions opts;
    opts.dial = taps.Func();
    Client client(opts);
    auto first = client.Get(Context::Background(), server.Url("/1"));
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(ReadAll(Context::Background(), *first->body).value(), "one");
    ASSERT_EQ(client.IdleConnCount(), 1u);
    idle.Fire();
    taps.Conn(0).AwaitInput();  // what the server did has reached the idle connection

    // A body that cannot be sent twice: the exchange must not be tried on
    // the stirred connection at all.
    Request second("POST", server.Url("/2"));
    second.SetBody(StringReader("once"), 4);
    auto r = client.Do(Context::Background(), std::move(second));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(ReadAll(Context::Background(), *r->body).value(), "two");
    EXPECT_EQ(server.AcceptedConnections(), 2);
    EXPECT_EQ(server.Received(1).find("POST"), std::string::npos);
  }
}

TEST(HostileIdleConnTest, QuietIdleConnectionIsReused) {
  HostileServer server([](HostileConn& conn) {
    while (!conn.ReadHead().empty()) conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  Client client;
  for (int i = 0; i < 3; ++i) {
    auto r = client.Get(Context::Background(), server.Url());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(ReadAll(Context::Background(), *r->body).value(), "ok");
  }
  EXPECT_EQ(server.AcceptedConnections(), 1);
}

// The server sees the head and the first piece while the body's reader has
// not yet ended: the reader's second piece waits for exactly that.
TEST(StreamingBodyTest, HeadAndEachPieceLeaveAsTheReaderYieldsThem) {
  struct Case {
    std::string name;
    int64_t length;  // -1: chunked
    std::string end_marker, want_body;
  } cases[] = {
      {"known length", 24, "second-piece", "first-piece|second-piece"},
      {"unknown length, chunked", -1, "0\r\n\r\n", "first-piece|second-piece"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer server([&](HostileConn& conn) {
      std::string head = conn.ReadHead();
      if (head.empty() || !conn.ReadUntil(c.end_marker)) return;
      conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
      conn.ReadHead();
    });
    auto [guard, cancel_guard] = Context::WithTimeout(Context::Background(), std::chrono::minutes(1));
    std::string seen_before_second;
    auto gate = [&](size_t i) {
      if (i != 1) return;
      // Fails (rather than hangs) when the client holds the head back.
      if (server.WaitReceived(guard, 1, "first-piece|")) seen_before_second = server.Received(1);
    };
    TapDialer taps;
    ClientOptions opts;
    opts.dial = taps.Func();
    Client client(opts);
    Request req("PUT", server.Url("/v0/put/file"));
    req.SetBody(std::make_unique<GatedReader>(std::vector<std::string>{"first-piece|", "second-piece"}, gate),
                c.length);
    auto r = client.Do(Context::Background(), std::move(req));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->status, "200 OK");
    ASSERT_FALSE(seen_before_second.empty()) << "the server saw nothing before the reader's end";
    EXPECT_TRUE(seen_before_second.starts_with("PUT /v0/put/file HTTP/1.1\r\n")) << seen_before_second;
    EXPECT_EQ(seen_before_second.find("second-piece"), std::string::npos);
    std::string all = server.Received(1);
    std::string body = all.substr(all.find("\r\n\r\n") + 4);
    if (c.length < 0) {
      EXPECT_EQ(body, "c\r\nfirst-piece|\r\nc\r\nsecond-piece\r\n0\r\n\r\n");
    } else {
      EXPECT_EQ(body, c.want_body);
    }
  }
}

TEST(StreamingBodyTest, WritesPerBodyKind) {
  struct Case {
    std::string name;
    std::function<void(Request&)> set_body;
    std::vector<std::string> want_tails;  // the end of each write after the head's
  } cases[] = {
      {"small byte string: one write", [](Request& r) { r.SetBody(std::string(100, 'x') + "!"); }, {}},
      {"streamed, known length: head, then each piece",
       [](Request& r) {
         r.SetBody(std::make_unique<GatedReader>(std::vector<std::string>{"ab", "c!"}, [](size_t) {}), 4);
       },
       {"ab", "c!"}},
      {"streamed, chunked: head, each piece framed, the last chunk",
       [](Request& r) {
         r.SetBody(std::make_unique<GatedReader>(std::vector<std::string>{"ab", "c!"}, [](size_t) {}), -1);
       },
       {"2\r\nab\r\n", "2\r\nc!\r\n", "0\r\n\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer one_shot([](HostileConn& conn) {
      std::string head = conn.ReadHead();
      if (head.empty()) return;
      if (!conn.ReadUntil(head.find("chunked") != std::string::npos ? "0\r\n\r\n" : "!")) return;
      conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
      conn.ReadHead();
    });
    TapDialer taps;
    ClientOptions opts;
    opts.dial = taps.Func();
    Client client(opts);
    Request req("PUT", one_shot.Url("/f"));
    c.set_body(req);
    auto r = client.Do(Context::Background(), std::move(req));
    ASSERT_TRUE(r) << r.error().message();
    std::vector<std::string> writes = taps.Stats(0).Writes();
    ASSERT_EQ(writes.size(), 1 + c.want_tails.size());
    EXPECT_TRUE(writes[0].starts_with("PUT /f HTTP/1.1\r\n"));
    if (c.want_tails.empty()) {
      EXPECT_TRUE(writes[0].ends_with("\r\n\r\n" + std::string(100, 'x') + "!")) << writes[0];
    } else {
      EXPECT_TRUE(writes[0].ends_with("\r\n\r\n")) << writes[0];
      for (size_t i = 0; i < c.want_tails.size(); ++i) EXPECT_EQ(writes[i + 1], c.want_tails[i]);
    }
  }
}

}  // namespace
}  // namespace orvane::net::http
