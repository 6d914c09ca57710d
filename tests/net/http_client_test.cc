/*
 * Exercises the HTTP client against a local test server whose handler scripts each reply, checking
 * connection reuse, body framing, redirects, uploads, request headers, cancellation and error
 * text. Many tests compare the server's accepted-connection count and the client's idle pool to
 * see whether a connection was kept. The tests expect a connection back in the pool once its body
 * has been read to the end, and expect it dropped when the request asks for close, when the body
 * ends at EOF, or when a read is cancelled. A fake clock, a redirect limit, a user agent and a
 * dial function reach the client through ClientOptions before it is built.
 */
#include "net/http/client.h"

#include <gtest/gtest.h>

#include <latch>

#include "base/fake_clock.h"
#include "net/conn/tcp_dialer.h"
#include "net/conn/tcp_listener.h"
#include "servers/http_test_server.h"
#include "support/poll_until.h"

namespace orvane::net::http {
namespace {

using base::Context;
using testing::HttpTestServer;
using testing::ResponseWriter;
using testing::TestRequest;

// Reads the whole body with a background context; the tests call it before the next request so the
// connection has finished its body and can be reused.
std::string Body(Response& r) { return ReadAll(Context::Background(), *r.body).value(); }

TEST(HttpClientTest, ReusesKeptAliveConnectionAcrossRequests) {
  HttpTestServer server([](const TestRequest& req, ResponseWriter& w) { w.Reply(200, "hello " + req.target); });
  Client client;
  // Each body is read before the next Get, so all three requests fit on one connection and that
  // connection ends idle in the pool.
  for (int i = 0; i < 3; ++i) {
    auto r = client.Get(Context::Background(), server.Url("/n"));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->status, "200 OK");
    EXPECT_EQ(Body(*r), "hello /n");
  }
  EXPECT_EQ(server.AcceptedConnections(), 1);
  EXPECT_EQ(client.IdleConnCount(), 1u);
}

TEST(HttpClientTest, CloseAfterExchangeAndConnectionCloseAreNotReused) {
  HttpTestServer server([](const TestRequest&, ResponseWriter& w) { w.Reply(200, "x"); });
  Client client;
  Request req("GET", server.Url());
  // Setting close sends a Connection: close header, so the client does not keep this connection
  // and the following Get has to dial a second one.
  req.close = true;
  auto r = client.Do(Context::Background(), std::move(req));
  ASSERT_TRUE(r);
  EXPECT_EQ(Body(*r), "x");
  EXPECT_EQ(server.Requests().at(0).header.Get("Connection"), "close");
  ASSERT_TRUE(client.Get(Context::Background(), server.Url()));
  EXPECT_EQ(server.AcceptedConnections(), 2);
}

TEST(HttpClientTest, IdleConnectionsBeyondPerHostLimitOrTimeoutAreClosed) {
  HttpTestServer server([](const TestRequest&, ResponseWriter& w) { w.Reply(200, "x"); });
  base::FakeClock clock;
  ClientOptions opts;
  opts.max_idle_conns_per_host = 1;
  opts.idle_conn_timeout = std::chrono::seconds(90);
  opts.clock = &clock;
  Client client(opts);
  auto a = client.Get(Context::Background(), server.Url());
  // Neither body has been read yet, so the first connection is still busy and the second Get must
  // open another; with a per-host idle limit of 1, only one of the two is kept once both bodies
  // are read.
  auto b = client.Get(Context::Background(), server.Url());  // a is still open: second connection
  ASSERT_TRUE(a && b);
  Body(*a);
  Body(*b);
  EXPECT_EQ(server.AcceptedConnections(), 2);
  EXPECT_EQ(client.IdleConnCount(), 1u);
  // 91 s is past the 90 s idle timeout, so the pooled connection counts as expired on the fake
  // clock and the next Get dials a third connection.
  clock.Advance(std::chrono::seconds(91));
  EXPECT_EQ(client.IdleConnCount(), 0u);
  ASSERT_TRUE(client.Get(Context::Background(), server.Url()));
  EXPECT_EQ(server.AcceptedConnections(), 3);
}

TEST(HttpClientTest, DecodesChunkedBodySplitAcrossManyWrites) {
  std::vector<std::string> chunks;
  std::string want;
  for (int i = 0; i < 50; ++i) {
    // Chunk i holds i*97+1 copies of one letter, from 1 byte up to 4754 bytes, 118875 bytes in
    // all, so chunk sizes vary widely.
    chunks.push_back(std::string(static_cast<size_t>(i * 97 + 1), static_cast<char>('a' + i % 26)));
    want += chunks.back();
  }
  HttpTestServer server([&](const TestRequest&, ResponseWriter& w) { w.ReplyChunked(200, chunks); });
  Client client;
  auto r = client.Get(Context::Background(), server.Url());
  ASSERT_TRUE(r);
  // A chunked reply has no declared length, reported as -1.
  EXPECT_EQ(r->content_length, -1);
  // Small reads cross chunk boundaries.
  std::string got;
  // A 7-byte buffer forces most reads to stop inside a chunk or to span the end of one and the
  // start of the next.
  char buf[7];
  for (;;) {
    auto n = r->body->Read(buf);
    if (!n) {
      EXPECT_TRUE(base::Is(n.error(), base::ErrorKind::kEof)) << n.error().message();
      break;
    }
    got.append(buf, *n);
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(client.IdleConnCount(), 1u);  // fully read: back in the pool
}

TEST(HttpClientTest, CloseDelimitedBodyEndsAtEofAndConnectionIsNotKept) {
  HttpTestServer server([](const TestRequest&, ResponseWriter& w) { w.ReplyCloseDelimited(200, "until the end"); });
  Client client;
  auto r = client.Get(Context::Background(), server.Url());
  ASSERT_TRUE(r);
  // The body is framed only by the server closing, so no length is known and the connection cannot
  // be reused afterwards.
  EXPECT_EQ(r->content_length, -1);
  EXPECT_EQ(Body(*r), "until the end");
  EXPECT_EQ(client.IdleConnCount(), 0u);
}

TEST(HttpClientTest, TruncatedFixedLengthBodyIsUnexpectedEof) {
  HttpTestServer server([](const TestRequest&, ResponseWriter& w) {
    // Declares 10 bytes but sends only 3 before dropping, so the body reader hits EOF 7 bytes
    // short.
    w.WriteRaw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    w.Drop();
  });
  Client client;
  auto r = client.Get(Context::Background(), server.Url());
  ASSERT_TRUE(r);
  auto all = ReadAll(Context::Background(), *r->body);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().message(), "unexpected EOF");
}

TEST(HttpClientTest, FollowsRedirectChainAndStopsAfterTenRedirects) {
  HttpTestServer server([](const TestRequest& req, ResponseWriter& w) {
    // The target names how many redirects remain: /n redirects to /n-1, using 302 for odd n and
    // 301 for even n, and /0 answers 200 with the method it received.
    int n = std::stoi(req.target.substr(1));
    if (n == 0) {
      w.Reply(200, "landed " + req.method);
    } else {
      w.Reply(n % 2 ? 302 : 301, "", {{"Location", "/" + std::to_string(n - 1)}});
    }
  });
  Client client;
  // POST /3 goes through 302, 301, 302 to reach /0, three redirects on one kept-alive connection.
  Request post("POST", server.Url("/3"));
  post.SetBody("data");
  auto r = client.Do(Context::Background(), std::move(post));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(Body(*r), "landed GET");  // 301/302 turn POST into GET
  EXPECT_EQ(r->url, server.Url("/0"));
  EXPECT_EQ(server.AcceptedConnections(), 1);

  // /11 redirects ten times down to /1; its redirect to /0 would be the eleventh, so the client
  // stops and the message quotes "/1" as the Location gave it.
  auto too_many = client.Get(Context::Background(), server.Url("/11"));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().message(), "Get \"/1\": stopped after 10 redirects");

  ClientOptions no_follow;
  // With redirects off, the first 3xx reply is returned as the response; the lowercase header
  // lookup below still finds Location.
  no_follow.max_redirects = 0;
  Client raw(no_follow);
  auto first = raw.Get(Context::Background(), server.Url("/2"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, "301 Moved Permanently");
  EXPECT_EQ(first->header.Get("location"), "/1");
}

TEST(HttpClientTest, Redirect307ResendsBufferedBody) {
  HttpTestServer server([](const TestRequest& req, ResponseWriter& w) {
    if (req.target == "/a") {
      // Unlike 301 and 302, a 307 keeps both method and body, so the PUT must reach /b again with
      // the same payload.
      w.Reply(307, "", {{"Location", "/b"}});
    } else {
      w.Reply(200, req.method + ":" + req.body);
    }
  });
  Client client;
  Request req("PUT", server.Url("/a"));
  // A body set from a string is held in memory, which lets the client send it a second time after
  // the redirect.
  req.SetBody("payload");
  auto r = client.Do(Context::Background(), std::move(req));
  ASSERT_TRUE(r);
  EXPECT_EQ(Body(*r), "PUT:payload");
}

TEST(HttpClientTest, StreamingUploadReportsProgressSummingToLength) {
  HttpTestServer server([](const TestRequest& req, ResponseWriter& w) {
    // The reply echoes the received body size and the Content-Length header, so one comparison
    // checks both the declared and the delivered length.
    w.Reply(200, std::to_string(req.body.size()) + " " + req.header.Get("Content-Length"));
  });
  Client client;
  const std::string data(300000, 'z');
  int64_t progress = 0;
  int calls = 0;
  Request req("PUT", server.Url("/v0/put/file"));
  // ProgressReader reports each piece the client pulls from the string reader; the sum must equal
  // the declared 300000, and more than one call shows the body was sent in several pieces.
  req.SetBody(ProgressReader(StringReader(data), [&](int64_t n) { progress += n, ++calls; }), data.size());
  auto r = client.Do(Context::Background(), std::move(req));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(Body(*r), "300000 300000");
  EXPECT_EQ(progress, 300000);
  EXPECT_GT(calls, 1);
}

TEST(HttpClientTest, UnknownLengthUploadIsSentChunked) {
  HttpTestServer server([](const TestRequest& req, ResponseWriter& w) {
    w.Reply(200, req.header.Get("Transfer-Encoding") + " " + req.body);
  });
  Client client;
  Request req("POST", server.Url());
  // A length of -1 means unknown, so the client must frame the body with Transfer-Encoding:
  // chunked.
  req.SetBody(StringReader("streamed"), -1);
  auto r = client.Do(Context::Background(), std::move(req));
  ASSERT_TRUE(r);
  EXPECT_EQ(Body(*r), "chunked streamed");
}

TEST(HttpClientTest, BodyShorterThanDeclaredLengthFailsTheRequest) {
  HttpTestServer server([](const TestRequest&, ResponseWriter& w) { w.Reply(200, ""); });
  Client client;
  Request req("POST", server.Url());
  // Declares 10 bytes while the reader holds 5; the request fails with an error naming both
  // numbers instead of a short upload.
  req.SetBody(StringReader("12345"), 10);
  auto r = client.Do(Context::Background(), std::move(req));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Post \"" + server.Url() + "\": http: ContentLength=10 with Body length 5");
}

TEST(HttpClientTest, NoUserAgentUnlessConfiguredAndEmptyValueSuppressesIt) {
  HttpTestServer server([](const TestRequest&, ResponseWriter& w) { w.Reply(200, ""); });
  Client plain;
  ASSERT_TRUE(plain.Get(Context::Background(), server.Url()));
  ClientOptions opts;
  opts.user_agent = "Orvane";
  Client named(opts);
  ASSERT_TRUE(named.Get(Context::Background(), server.Url()));
  Request suppressed("GET", server.Url());
  // An explicitly empty User-Agent overrides the configured one and makes the client send no such
  // header at all.
  suppressed.header.Set("User-Agent", "");
  ASSERT_TRUE(named.Do(Context::Background(), std::move(suppressed)));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_FALSE(reqs[0].header.Has("User-Agent"));
  EXPECT_EQ(reqs[1].header.Get("User-Agent"), "Orvane");
  EXPECT_FALSE(reqs[2].header.Has("User-Agent"));
}

TEST(HttpClientTest, CancelInTheMiddleOfBodyEndsTheRead) {
  HttpTestServer server([](const TestRequest&, ResponseWriter& w) {
    w.WriteRaw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    // Sends 10 of the promised 100 bytes and then blocks on the server's own context, so the
    // client's second read can end only through cancellation.
    w.ctx().Wait();  // never finishes the body
  });
  Client client;
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto r = client.Get(ctx, server.Url());
  ASSERT_TRUE(r);
  char buf[64];
  auto n = r->body->Read(buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "first part");
  // The cancel runs on another thread while the main thread is blocked in the read below; the
  // request's context reaches the body read, which ends with a canceled error, and the connection
  // is not pooled.
  std::jthread canceller([c = cancel] { c(); });
  auto blocked = r->body->Read(buf);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(base::Is(blocked.error(), base::ErrorKind::kCanceled)) << blocked.error().message();
  EXPECT_EQ(client.IdleConnCount(), 0u);
}

TEST(HttpClientTest, CancelDuringConnectEndsTheRequestWithContextError) {
  std::latch dialing(1);
  ClientOptions opts;
  opts.dial = [&](const Context& ctx, std::string_view, std::string_view) -> base::Result<ConnPtr> {
    dialing.count_down();
    // The dial blocks until its context is cancelled and then returns that context's error,
    // standing in for a connect that hangs.
    ctx.Wait();  // a connect that never completes
    return base::Fail(ctx.Err());
  };
  Client client(opts);
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // Waits on the latch so the cancel lands while the dial is blocked; if the dial never starts,
  // PollUntil fails after kWaitLimit and the cancel still runs, so the Get below returns.
  std::jthread canceller([&dialing, c = cancel] {
    // Cancels after the limit even without a dial, so that Get cannot hang.
    EXPECT_TRUE(orvane::testing::PollUntil(orvane::testing::kWaitLimit, "the dial to start",
                                           [&] { return dialing.try_wait(); }));
    c();
  });
  auto r = client.Get(ctx, "http://example.invalid/x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrorKind::kCanceled));
  EXPECT_EQ(r.error().message(), "Get \"http://example.invalid/x\": context canceled");
}

TEST(HttpClientTest, ServerClosingIdleConnectionIsRetriedOnAFreshOne) {
  HttpTestServer server([](const TestRequest&, ResponseWriter& w) {
    w.Reply(200, "ok");
    // The second Get finds the pooled connection already closed by the server; the client must
    // retry on a new connection instead of reporting an error, hence two accepted connections.
    w.Drop();  // closes without saying so
  });
  Client client;
  for (int i = 0; i < 2; ++i) {
    auto r = client.Get(Context::Background(), server.Url());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(Body(*r), "ok");
  }
  EXPECT_EQ(server.AcceptedConnections(), 2);
}

TEST(HttpClientTest, DialFunctionSuppliesTheConnectionAndHeadIsWithoutBody) {
  HttpTestServer server([](const TestRequest&, ResponseWriter& w) {
    // A HEAD reply declares Content-Length 5 but carries no body; the client must not wait for
    // those 5 bytes.
    w.WriteRaw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
  });
  std::string asked;
  ClientOptions opts;
  // The client passes the URL's host with the default port 80 filled in; this function ignores the
  // address and connects to the test server instead.
  opts.dial = [&](const Context& ctx, std::string_view network, std::string_view address) {
    asked = std::string(network) + " " + std::string(address);
    TcpDialer d;
    return d.Dial(ctx, "tcp", "127.0.0.1:" + std::to_string(server.port()));
  };
  Client client(opts);
  auto r = client.Do(Context::Background(), Request("HEAD", "http://local-api.invalid/localapi/v0/prefs"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(asked, "tcp local-api.invalid:80");
  EXPECT_EQ(r->content_length, 0);
  EXPECT_EQ(Body(*r), "");
  // The Host header carries the URL's host without the default port.
  EXPECT_EQ(server.Requests().at(0).header.Get("Host"), "local-api.invalid");
}

TEST(HttpClientTest, TransportErrorNamesMethodUrlAndCause) {
  // Binding port 0 obtains a free port; closing the listener then leaves that port with nobody
  // accepting, so the dial is refused.
  auto listener = ListenTcp("127.0.0.1:0").value();
  std::string url = "http://127.0.0.1:" + std::to_string(listener->Port()) + "/p";
  listener.reset();  // nobody listens there now
  Client client;
  auto r = client.Get(Context::Background(), url);
  ASSERT_FALSE(r);
  // Only the prefix is checked because the cause that follows comes from the operating system.
  EXPECT_TRUE(r.error().message().starts_with("Get \"" + url + "\": dial tcp 127.0.0.1:")) << r.error().message();
}

}  // namespace
}  // namespace orvane::net::http
