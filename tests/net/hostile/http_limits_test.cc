// Response heads, trailers and interim replies that never end, and peers
// that keep bytes waiting: the client stops at its limits and deadlines.
#include <gtest/gtest.h>

#include <thread>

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

// The client's read buffer: one read takes at most this much.
constexpr int64_t kOneRead = 64 * 1024;

TEST(HostileHeadTest, EndlessHeadOrTrailersFailAtTheLimitHavingReadAtMostOneReadMore) {
  struct Case {
    std::string name;
    size_t limit;  // 0: the default
    std::string prefix, unit;
    bool in_body;  // the failure comes from reading the body
    std::string want;
  } cases[] = {
      {"endless header value", 64 * 1024, "HTTP/1.1 200 OK\r\nX-Big: ", "a", false,
       "net/http: server response headers exceeded 65536 bytes; aborted"},
      {"endless header lines", 64 * 1024, "HTTP/1.1 200 OK\r\n", "X-Line: v\r\n", false,
       "net/http: server response headers exceeded 65536 bytes; aborted"},
      {"endless reason phrase", 64 * 1024, "HTTP/1.1 200 ", "O", false,
       "net/http: server response headers exceeded 65536 bytes; aborted"},
      {"endless header value, default limit", 0, "HTTP/1.1 200 OK\r\nX-Big: ", "a", false,
       "net/http: server response headers exceeded 1048576 bytes; aborted"},
      {"endless trailer lines", 64 * 1024,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n", "X-Trailer: v\r\n", true,
       "net/http: server response trailers exceeded 65536 bytes; aborted"},
      {"endless trailer value", 64 * 1024,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-Trailer: ", "v", true,
       "net/http: server response trailers exceeded 65536 bytes; aborted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer server([&](HostileConn& conn) {
      if (!conn.ReadHead().empty()) conn.Stream(c.prefix, c.unit);
    });
    TapDialer taps;
    ClientOptions opts;
    opts.dial = taps.Func();
    if (c.limit) opts.max_response_header_bytes = c.limit;
    Client client(opts);
    size_t limit = c.limit ? c.limit : kDefaultMaxResponseHeaderBytes;
    auto r = client.Get(Context::Background(), server.Url());
    if (c.in_body) {
      ASSERT_TRUE(r) << r.error().message();
      char buf[64];
      auto n = r->body->Read(buf);
      ASSERT_TRUE(n) << n.error().message();
      EXPECT_EQ(std::string(buf, *n), "hello");
      auto rest = ReadAll(Context::Background(), *r->body);
      ASSERT_FALSE(rest);
      EXPECT_EQ(rest.error().message(), c.want);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), base::Sprintf("Get %q: %s", server.Url(), c.want));
    }
    ASSERT_EQ(taps.Count(), 1u);
    // The head before the trailers is not part of their limit.
    int64_t before = c.in_body ? static_cast<int64_t>(c.prefix.size()) : 0;
    EXPECT_LE(taps.Stats(0).BytesRead(), static_cast<int64_t>(limit) + kOneRead + before);
    EXPECT_GE(taps.Stats(0).BytesRead(), static_cast<int64_t>(limit));
  }
}

TEST(HostileHeadTest, InterimRepliesBeyondFiveFailTheRequest) {
  const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string kHints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
  const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  struct Case {
    std::string name, reply;
    bool endless;
    std::string want;  // "" for success
  } cases[] = {
      {"five interim replies", kContinue + kHints + kContinue + kHints + kContinue + kOk, false, ""},
      {"six interim replies", kContinue + kHints + kContinue + kHints + kContinue + kHints + kOk, false,
       "net/http: too many 1xx informational responses"},
      {"endless interim replies", kContinue, true, "net/http: too many 1xx informational responses"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer server([&](HostileConn& conn) {
      if (conn.ReadHead().empty()) return;
      if (c.endless) {
        conn.Stream("", c.reply);
      } else {
        conn.Write(c.reply);
        conn.ReadHead();  // until the client goes
      }
    });
    Client client;
    auto r = client.Get(Context::Background(), server.Url());
    if (c.want.empty()) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(r->status, "200 OK");
      EXPECT_EQ(ReadAll(Context::Background(), *r->body).value(), "ok");
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), base::Sprintf("Get %q: %s", server.Url(), c.want));
    }
  }
}

// With no practical head limit, a head that never ends still ends with the
// caller's context, though bytes are always waiting.
TEST(HostileHeadTest, EndlessHeadEndsWithTheContextWhileBytesKeepArriving) {
  HostileServer server([](HostileConn& conn) {
    if (!conn.ReadHead().empty()) conn.Stream("HTTP/1.1 200 OK\r\n", "X-Line: v\r\n");
  });
  TapDialer taps;
  ClientOptions opts;
  opts.dial = taps.Func();
  opts.max_response_header_bytes = size_t{1} << 40;
  Client client(opts);
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::jthread canceller([&, c = cancel] {
    taps.Stats(0).WaitBytesRead(4 * kOneRead);  // the client is deep in the head
    c();
  });
  auto r = client.Get(ctx, server.Url());
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrorKind::kCanceled)) << r.error().message();
  EXPECT_EQ(r.error().message(), base::Sprintf("Get %q: context canceled", server.Url()));
}

TEST(HostileBodyTest, EndedContextStopsBodyReadsWhileDecodedBytesAreWaiting) {
  HostileServer server([](HostileConn& conn) {
    if (conn.ReadHead().empty()) return;
    // Head and body in one write: the body's bytes are decoded and waiting
    // as soon as the head is read.
    conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'b'));
    conn.ReadHead();
  });
  Client client;
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto r = client.Get(ctx, server.Url());
  ASSERT_TRUE(r) << r.error().message();
  char one[1];
  ASSERT_EQ(r->body->Read(one).value(), 1u);
  cancel();
  auto after = r->body->Read(one);
  ASSERT_FALSE(after);
  EXPECT_TRUE(base::Is(after.error(), base::ErrorKind::kCanceled)) << after.error().message();
}

}  // namespace
}  // namespace orvane::net::http
