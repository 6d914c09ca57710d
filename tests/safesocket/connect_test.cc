/*
 * Checks Connect's retry policy and the connections and listeners it works with. The retry tests
 * pass a FakeClock and a scripted ProcessSource. The time since process start and the list of
 * running programs then decide whether a failed dial sleeps and tries again. ConnectDrivingClock
 * runs the dial on another thread and ends each sleep as soon as it is asked for, and
 * RequestedDurations then shows every sleep. The ConnPair fixture builds a listener, a client and
 * the accepted server side over a fresh TestEndpoint for the read, write, cancel and close tests.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/fake_clock.h"
#ifdef _WIN32
#include "base/win/last_error.h"
#endif
#include "safesocket/safesocket.h"
#include "safesocket/test_endpoint.h"
#include "support/poll_until.h"

namespace orvane::safesocket {
namespace {

using namespace std::chrono_literals;
using testing::TestEndpoint;

// Answers with a fixed start time and a fixed program list; the list is returned as given and is
// never an error.
class FixedProcesses : public ProcessSource {
 public:
  FixedProcesses(base::Time start, std::vector<std::string> names) : start_(start), names_(std::move(names)) {}
  base::Time ProcessStart() override { return start_; }
  base::Result<std::vector<std::string>> ExecutableNames() override { return names_; }

 private:
  base::Time start_;
  std::vector<std::string> names_;
};

// Runs Connect on another thread and advances the fake clock each time the
// dialer sleeps, until Connect returns.
base::Result<net::ConnPtr> ConnectDrivingClock(base::FakeClock& clock, const ConnectOptions& opts) {
  // opts and clock are captured by reference; they outlive the task because fut.get() runs before
  // this function returns.
  auto fut = std::async(std::launch::async, [&] { return Connect(base::Context::Background(), opts); });
  // Spins rather than polls: each step must follow the dialer's sleep at
  // once. Bounded: a Connect that never returns would hang the future's
  // destructor, so the test ends the process with the reason.
  const auto deadline = std::chrono::steady_clock::now() + testing::kWaitLimit;
  while (fut.wait_for(0s) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) testing::AbortStuck("Connect to return while the clock is driven");
    if (clock.Waiters() > 0) {
      const auto asked = clock.RequestedDurations();
      // Advances by the length of the latest sleep, so the clock lands exactly where the dialer
      // asked to wake.
      clock.Advance(asked.back());
    } else {
      std::this_thread::yield();
    }
  }
  return fut.get();
}

// Does one Read of at most 256 bytes; an error comes back as text, so a mismatch shows it in the
// failure output.
std::string ReadSome(net::Conn& c) {
  char buf[256];
  auto n = c.Read(base::Context::Background(), std::span<char>(buf, sizeof(buf)));
  return n ? std::string(buf, *n) : "error: " + n.error().message();
}

// Ten seconds after start, the dialer gives up on the first failure even though the daemon's
// program is listed, so no sleep is ever requested.
TEST(Connect, DaemonAbsentLongAfterStartFailsAfterOneAttempt) {
  TestEndpoint ep("absent");
  base::FakeClock clock;
  FixedProcesses procs(clock.Now().Add(-10s), {"orvaned.exe"});
  auto conn = Connect(base::Context::Background(), {ep.path(), &clock, &procs});
  ASSERT_FALSE(conn);
  EXPECT_TRUE(base::Is(conn.error(), base::ErrorKind::kNotExist)) << conn.error().message();
#ifdef _WIN32
  EXPECT_EQ(conn.error().message(), "open " + ep.path() + ": " + base::win::SystemMessage(2));
#else
  EXPECT_EQ(conn.error().message(), "dial unix " + ep.path() + ": connect: No such file or directory");
#endif
  EXPECT_TRUE(clock.RequestedDurations().empty());
}

TEST(Connect, DaemonAbsentInFirstSecondRetriesUntilTwoSecondMark) {
  TestEndpoint ep("early");
  base::FakeClock clock;
  // Only an unrelated program runs, so the retry window closes at the two-second mark rather than
  // at five.
  FixedProcesses procs(clock.Now().Add(-1s), {"explorer.exe"});
  auto conn = ConnectDrivingClock(clock, {ep.path(), &clock, &procs});
  ASSERT_FALSE(conn);
  EXPECT_TRUE(base::Is(conn.error(), base::ErrorKind::kNotExist));
  // Attempts at 1.0, 1.25, 1.5, 1.75 and 2.0 seconds after start.
  EXPECT_EQ(clock.RequestedDurations(), std::vector<base::Duration>(4, kRetryStillStarting));
}

TEST(Connect, KeepsRetryingWhileDaemonProcessRunsUntilFiveSeconds) {
  TestEndpoint ep("starting");
  base::FakeClock clock;
  FixedProcesses procs(clock.Now().Add(-1s), {"orvaned.exe"});
  // Seventeen sleeps of 250 ms add 4.25 s, carrying the clock from 1 s to 5.25 s, where the last
  // attempt fails without another sleep.
  auto conn = ConnectDrivingClock(clock, {ep.path(), &clock, &procs});
  ASSERT_FALSE(conn);
  // From 1 s to just past 5 s in steps of 250 ms.
  EXPECT_EQ(clock.RequestedDurations().size(), 17u);
}

TEST(Connect, ReachesDaemonThatAppearsWhileStarting) {
  TestEndpoint ep("appears");
  base::FakeClock clock;
  // The start time equals now and no programs are listed, so the first failed dial falls in the
  // first second and Connect sleeps instead of failing.
  FixedProcesses procs(clock.Now(), {});
  auto fut = std::async(std::launch::async, [&] {
    return Connect(base::Context::Background(), {ep.path(), &clock, &procs});
  });
  // Blocks until the dialer sleeps after its first attempt; only then is the endpoint created, so
  // that first attempt really failed.
  if (!clock.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the dial to sleep");
  auto listener = Listen(ep.path());
  ASSERT_TRUE(listener) << listener.error().message();
  // The sleep ends only after Listen, so the second attempt finds the listener and fut.get()
  // returns the connected client.
  clock.Advance(kRetryStillStarting);
  auto conn = fut.get();
  ASSERT_TRUE(conn) << conn.error().message();
  // Accept runs after the client has connected; the pending connection waits for it.
  auto server = (*listener)->Accept();
  ASSERT_TRUE(server);
  ASSERT_FALSE((*conn)->Write(base::Context::Background(), "ping"));
  EXPECT_EQ(ReadSome(**server), "ping");
}

class ConnPair : public ::testing::Test {
 protected:
  // The endpoint must be listening before Connect, and Connect returns before Accept is called, so
  // a finished dial does not wait for the server side.
  void SetUp() override {
    auto l = Listen(ep_.path());
    ASSERT_TRUE(l) << l.error().message();
    listener_ = std::move(*l);
    auto c = Connect(base::Context::Background(), {ep_.path()});
    ASSERT_TRUE(c) << c.error().message();
    client_ = std::move(*c);
    auto s = listener_->Accept();
    ASSERT_TRUE(s) << s.error().message();
    server_ = std::move(*s);
  }

  TestEndpoint ep_{"pair"};
  std::unique_ptr<Listener> listener_;
  net::ConnPtr client_;
  net::ConnPtr server_;
};

TEST_F(ConnPair, CarriesBytesBothWaysAndEndsWithEof) {
  ASSERT_FALSE(client_->Write(base::Context::Background(), "GET / HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(ReadSome(*server_), "GET / HTTP/1.1\r\n\r\n");
  ASSERT_FALSE(server_->Write(base::Context::Background(), "HTTP/1.1 204 No Content\r\n\r\n"));
  // The server closes after its write: the client first gets the written bytes, then a read that
  // fails with kEof.
  server_->Close();
  // What the server wrote before closing is still delivered.
  EXPECT_EQ(ReadSome(*client_), "HTTP/1.1 204 No Content\r\n\r\n");
  char buf[8];
  auto eof = client_->Read(base::Context::Background(), std::span<char>(buf, sizeof(buf)));
  ASSERT_FALSE(eof);
  EXPECT_TRUE(base::Is(eof.error(), base::ErrorKind::kEof)) << eof.error().message();
}

TEST_F(ConnPair, CanceledReadReturnsContextErrorAndLeavesConnectionUsable) {
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  // The context is copied into the task; cancel() may fire before or after Read starts, and
  // kCanceled is expected either way.
  auto fut = std::async(std::launch::async, [&, ctx = ctx] {
    char buf[8];
    return client_->Read(ctx, std::span<char>(buf, sizeof(buf)));
  });
  cancel();
  auto r = fut.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrorKind::kCanceled)) << r.error().message();
  // After the canceled read, the same connection still carries new bytes.
  ASSERT_FALSE(server_->Write(base::Context::Background(), "after"));
  EXPECT_EQ(ReadSome(*client_), "after");
}

TEST_F(ConnPair, CloseFromAnotherThreadEndsBlockedRead) {
  auto fut = std::async(std::launch::async, [&] {
    char buf[8];
    return client_->Read(base::Context::Background(), std::span<char>(buf, sizeof(buf)));
  });
  // Close may run before or during the other thread's Read; either way that Read ends with
  // kClosed.
  client_->Close();
  auto r = fut.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrorKind::kClosed)) << r.error().message();
  client_->Close();  // idempotent
  // Once closed, a write reports kClosed.
  auto again = client_->Write(base::Context::Background(), "x");
  EXPECT_TRUE(base::Is(again, base::ErrorKind::kClosed));
}

TEST(Listen, RefusesEndpointAnotherServerServes) {
  TestEndpoint ep("twice");
  auto first = Listen(ep.path());
  ASSERT_TRUE(first) << first.error().message();
  // While the first listener is open, a second Listen on the same endpoint is refused.
  auto second = Listen(ep.path());
  EXPECT_FALSE(second);
}

TEST(Listen, CloseEndsBlockedAccept) {
  TestEndpoint ep("accept");
  auto l = Listen(ep.path());
  ASSERT_TRUE(l);
  // Close from this thread may come before Accept starts; either way Accept must end with kClosed.
  auto fut = std::async(std::launch::async, [&] { return (*l)->Accept(); });
  (*l)->Close();
  auto r = fut.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrorKind::kClosed));
}

}  // namespace
}  // namespace orvane::safesocket
