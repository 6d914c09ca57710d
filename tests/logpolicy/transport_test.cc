/*
 * Tests the pieces the policy uploads and prints through. The noop client answers every request
 * locally, whatever the body. The real client is checked for its TLS server name and idle
 * connection limit against the local log service. The console writer is checked for line framing
 * and its optional timestamp. The upload dialer is checked for honouring a SOCKS5 proxy from
 * ALL_PROXY.
 */
#include "logpolicy/transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/context.h"
#include "envknob/env.h"
#include "logpolicy/console_writer.h"
#include "logpolicy/upload_transport.h"
#include "net/conn/tcp_listener.h"
#include "net/http/body.h"
#include "servers/log_service.h"

namespace orvane::logpolicy {
namespace {

TEST(NoopTransportTest, AnswersEveryRequestWith200AndAnEmptyBody) {
  auto client = NewNoopLogHTTPClient();
  struct Case {
    const char* name;
    std::string body;
    bool streamed;  // unknown length: sent chunked
  };
  // The last case reuses the same client after three bodies of different sizes and framing.
  const Case cases[] = {
      {"empty", "", false},
      {"large", std::string(300 * 1024, 'x'), false},
      {"chunked", std::string(70000, 'y'), true},
      {"again on the kept connection", "[{}]", false},
  };
  for (const Case& c : cases) {
    net::http::Request req("POST", std::string(kNoopServerURL) + "/c/coll/id");
    if (c.streamed) {
      // A length of -1 leaves the size unknown, so the body goes out chunked.
      req.SetBody(net::http::StringReader(c.body), -1);
    } else {
      req.SetBody(c.body);
    }
    auto resp = client->Do(base::Context::Background(), std::move(req));
    ASSERT_TRUE(resp.has_value()) << c.name << ": " << resp.error().message();
    EXPECT_EQ(resp->status_code, 200) << c.name;
    EXPECT_EQ(resp->status, "200 OK") << c.name;
    // Reading the body to its end checks it is complete and empty, not just that headers came
    // back.
    auto body = net::http::ReadAll(base::Context::Background(), *resp->body);
    ASSERT_TRUE(body.has_value()) << c.name;
    EXPECT_EQ(*body, "") << c.name;
  }
}

TEST(LogHTTPClientTest, PostsToTheServerItIsMadeFor) {
  auto svc = testservers::LogService::Start();
  ASSERT_TRUE(svc.has_value()) << svc.error().message();
  // The host the client is made for becomes its TLS server name.
  auto client = NewLogHTTPClient("127.0.0.1", base::DiscardLogf());
  EXPECT_EQ(client->options().tls.server_name, "127.0.0.1");
  EXPECT_EQ(client->options().max_idle_conns, 2);
  net::http::Request req("POST", (*svc)->URL() + "/c/coll/" + std::string(64, 'a'));
  req.SetBody("[{\"text\": \"hi\"}]");
  auto resp = client->Do(base::Context::Background(), std::move(req));
  ASSERT_TRUE(resp.has_value()) << resp.error().message();
  EXPECT_EQ(resp->status_code, 200);
  ASSERT_EQ((*svc)->Records().size(), 1u);
  // The service stores each element of the posted array as one compact JSON record.
  EXPECT_EQ((*svc)->Records()[0], "{\"text\":\"hi\"}");
}

// Accumulates every byte written and reports all of them as written with no error.
class Capture : public logvane::Writer {
 public:
  logvane::WriteResult Write(std::string_view bytes) override {
    got.append(bytes);
    return {bytes.size(), {}};
  }
  std::string got;
};

TEST(ConsoleWriterTest, OneLinePerWriteWithOptionalLocalMicrosecondStamp) {
  auto plain_out = std::make_shared<Capture>();
  auto plain = NewConsoleWriter(plain_out, false);
  // The count is the caller's byte count, without the newline the writer adds.
  EXPECT_EQ(plain->Write("a").n, 1u);
  (void)plain->Write("b\n");
  // A newline is added only when the write lacks one.
  EXPECT_EQ(plain_out->got, "a\nb\n");

  auto stamped_out = std::make_shared<Capture>();
  auto stamped = NewConsoleWriter(stamped_out, true);
  (void)stamped->Write("hello");
  const std::string& s = stamped_out->got;
  // "2009/01/23 01:23:23.123123 hello\n"
  ASSERT_EQ(s.size(), 27u + 6u) << s;
  for (size_t i : {4u, 7u}) EXPECT_EQ(s[i], '/') << s;
  for (size_t i : {13u, 16u}) EXPECT_EQ(s[i], ':') << s;
  EXPECT_EQ(s[10], ' ');
  EXPECT_EQ(s[19], '.');
  EXPECT_EQ(s.substr(26), " hello\n");
}

// The upload transport's own socket dial is the netns dialer: a SOCKS5 proxy
// named by ALL_PROXY carries the direct dial (here a dead one, so the dial
// fails through it even though the target itself accepts connections).
TEST(UploadDialTest, DirectDialGoesThroughAllProxy) {
  // Port 0 makes each listener pick a free port.
  auto target = net::ListenTcp("127.0.0.1:0");
  auto dead = net::ListenTcp("127.0.0.1:0");
  ASSERT_TRUE(target && dead);
  std::string proxy = (*dead)->Addr();
  (*dead)->Close();
  std::vector<std::string> lines;
  UploadTransportOptions o;
  o.logf = [&](const base::LogLine& l) { lines.emplace_back(l.text); };
  o.tunnel_through_daemon = false;
  ASSERT_FALSE(envknob::Setenv("ALL_PROXY", "socks5://" + proxy));
  // The proxy is read when the dialer is made; unsetting ALL_PROXY afterwards does not change
  // where it dials.
  auto dial = MakeDialFunc(o);
  ASSERT_FALSE(envknob::Unsetenv("ALL_PROXY"));
  // Bounded: under Wine a closed listener's port may still take the
  // connection and then never answer the SOCKS greeting.
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), std::chrono::seconds(5));
  auto c = dial(ctx, "tcp", (*target)->Addr());
  cancel();
  ASSERT_FALSE(c);
  // The error names the proxy and the target it was asked to reach.
  std::string via = "socks connect tcp " + proxy + "->" + (*target)->Addr() + ": ";
  EXPECT_TRUE(c.error().message().starts_with(via)) << c.error().message();
  ASSERT_FALSE(lines.empty());
  // The failure is also logged through o.logf with the target address quoted.
  EXPECT_TRUE(lines[0].starts_with("logvane: dial \"" + (*target)->Addr() + "\" failed: " + via)) << lines[0];
}

}  // namespace
}  // namespace orvane::logpolicy
