/*
 * Tests TCP connections over loopback. It covers cancelling a read, a context that ended before
 * the read, ReadReady, Close from another thread, half-close, the dialer's control hook and the
 * host:port helpers. Connect listens on a free port, dials it and accepts, giving a connected
 * client and server. Pair holds the listener too, so it lives as long as the connections.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "net/conn/addr.h"
#include "net/conn/tcp_dialer.h"
#include "net/conn/tcp_listener.h"

namespace orvane::net {
namespace {

using base::Context;

struct Pair {
  std::unique_ptr<TcpListener> listener;
  ConnPtr client, server;
};

Pair Connect(const TcpDialer& dialer = {}) {
  Pair p;
  // Port 0 lets the system pick a free port, and Addr() then reports the real one.
  p.listener = ListenTcp("127.0.0.1:0").value();
  p.client = dialer.Dial(Context::Background(), "tcp", p.listener->Addr()).value();
  p.server = p.listener->Accept(Context::Background()).value();
  return p;
}

TEST(TcpConnTest, CancelledReadLeavesConnectionUsable) {
  Pair p = Connect();
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The cancel may run before or after Read starts to wait. Either way the read must fail with
  // kCanceled, since nothing was written.
  std::jthread canceller([c = cancel] { c(); });
  char buf[8];
  auto r = p.client->Read(ctx, buf);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrorKind::kCanceled));
  // The same connection must still carry data afterwards, so the cancelled read must not have
  // closed it or lost anything.
  ASSERT_FALSE(p.server->Write(Context::Background(), "after"));
  auto n = p.client->Read(Context::Background(), buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "after");
}

// A peer that keeps bytes waiting must not keep a reader past its
// context: the ended context wins, and the bytes stay for a later read.
TEST(TcpConnTest, EndedContextWinsOverWaitingBytes) {
  Pair p = Connect();
  ASSERT_FALSE(p.server->Write(Context::Background(), "ab"));
  char one[1];
  ASSERT_EQ(p.client->Read(Context::Background(), one).value(), 1u);  // "b" has arrived with "a"
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The context ends before this read, so the read must fail even though "b" is already waiting.
  cancel();
  auto r = p.client->Read(ctx, one);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrorKind::kCanceled)) << r.error().message();
  // The failed read consumed nothing: "b" is still there.
  ASSERT_EQ(p.client->Read(Context::Background(), one).value(), 1u);
  EXPECT_EQ(one[0], 'b');
}

// ReadReady is true when a read would not block: bytes are waiting, the peer has ended the stream,
// or this end is closed. It is false when the line is quiet or everything has been read.
TEST(TcpConnTest, ReadReadyTellsWaitingBytesAndEndedStreamsWithoutConsuming) {
  struct Case {
    std::string name;
    std::function<void(Pair&)> act;
    bool want;
  } cases[] = {
      {"quiet", [](Pair&) {}, false},
      {"a byte waits",
       [](Pair& p) {
         ASSERT_FALSE(p.server->Write(Context::Background(), "xy"));
         char one[1];
         ASSERT_EQ(p.client->Read(Context::Background(), one).value(), 1u);
       },
       true},
      {"everything read",
       [](Pair& p) {
         ASSERT_FALSE(p.server->Write(Context::Background(), "x"));
         char one[1];
         ASSERT_EQ(p.client->Read(Context::Background(), one).value(), 1u);
       },
       false},
      {"peer closed",
       [](Pair& p) {
         p.server->Close();
         char one[1];
         ASSERT_FALSE(p.client->Read(Context::Background(), one));  // the end has arrived
       },
       true},
      {"closed here", [](Pair& p) { p.client->Close(); }, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p = Connect();
    c.act(p);
    EXPECT_EQ(p.client->ReadReady(), c.want);
    EXPECT_EQ(p.client->ReadReady(), c.want);  // asking consumed nothing
  }
}

TEST(TcpConnTest, CloseFromAnotherThreadInterruptsBlockedReadWithClosedError) {
  Pair p = Connect();
  // Close may run before Read starts or while it waits, so the check below accepts either kClosed
  // or kEof.
  std::jthread closer([&] { p.client->Close(); });
  char buf[8];
  auto r = p.client->Read(Context::Background(), buf);
  closer.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrorKind::kClosed) || base::Is(r.error(), base::ErrorKind::kEof))
      << r.error().message();
  auto again = p.client->Read(Context::Background(), buf);
  // A read after Close fails with this fixed message, whatever the interrupted read reported.
  EXPECT_EQ(again.error().message(), "use of closed network connection");
}

TEST(TcpConnTest, CloseWriteDeliversEofWhileReadingContinues) {
  Pair p = Connect();
  // Only the client's sending side shuts. The server reads EOF but can still write, and the client
  // still receives the four bytes of "back".
  ASSERT_FALSE(p.client->CloseWrite());
  char buf[8];
  auto eof = p.server->Read(Context::Background(), buf);
  ASSERT_FALSE(eof);
  EXPECT_EQ(eof.error().message(), "EOF");
  ASSERT_FALSE(p.server->Write(Context::Background(), "back"));
  EXPECT_EQ(p.client->Read(Context::Background(), buf).value(), 4u);
}

TEST(TcpDialerTest, ControlHookSeesFamilyAndAddressAndCanFailTheDial) {
  auto listener = ListenTcp("127.0.0.1:0").value();
  TcpDialer d;
  std::string seen;
  // The hook sees "tcp4" for an IPv4 address even though "tcp" was asked for. An error it returns
  // fails the whole dial.
  d.control = [&](std::string_view network, std::string_view address, NativeSocket) -> base::Error {
    seen = std::string(network) + " " + std::string(address);
    return base::Error("bind refused");
  };
  auto c = d.Dial(Context::Background(), "tcp", listener->Addr());
  ASSERT_FALSE(c);
  EXPECT_EQ(seen, "tcp4 " + listener->Addr());
  // The hook's error is wrapped as "dial tcp <address>: <error>".
  EXPECT_EQ(c.error().message(), "dial tcp " + listener->Addr() + ": bind refused");
}

TEST(TcpDialerTest, EndedContextFailsDialWithCanceledKind) {
  auto listener = ListenTcp("127.0.0.1:0").value();
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The context has already ended before Dial, so the dial fails with the kCanceled kind and
  // "operation was canceled".
  cancel();
  auto c = TcpDialer{}.Dial(ctx, "tcp", listener->Addr());
  ASSERT_FALSE(c);
  EXPECT_TRUE(base::Is(c.error(), base::ErrorKind::kCanceled));
  EXPECT_EQ(c.error().message(), "dial tcp " + listener->Addr() + ": operation was canceled");
}

// SplitHostPort strips IPv6 brackets and names a missing port or too many colons in its errors.
// JoinHostPort puts the brackets back. IsIpLiteral accepts a zone suffix but rejects an octet of
// 256.
TEST(AddrTest, SplitsAndJoinsHostPort) {
  EXPECT_EQ(SplitHostPort("[::1]:80").value().host, "::1");
  EXPECT_EQ(SplitHostPort("h:443").value().port, "443");
  EXPECT_EQ(SplitHostPort("h").error().message(), "address h: missing port in address");
  EXPECT_EQ(SplitHostPort("a:b:c").error().message(), "address a:b:c: too many colons in address");
  EXPECT_EQ(JoinHostPort("::1", "80"), "[::1]:80");
  EXPECT_TRUE(IsIpLiteral("127.0.0.1"));
  EXPECT_TRUE(IsIpLiteral("fe80::1%eth0"));
  EXPECT_FALSE(IsIpLiteral("localhost"));
  EXPECT_FALSE(IsIpLiteral("256.1.1.1"));
}

}  // namespace
}  // namespace orvane::net
