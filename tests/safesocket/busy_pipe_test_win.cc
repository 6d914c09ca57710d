// A pipe whose only instance is taken answers "busy"; the dialer retries
// every 10 ms and gives up after 2 seconds.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/fake_clock.h"
#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "safesocket/safesocket.h"
#include "safesocket/test_endpoint.h"
#include "support/poll_until.h"

namespace orvane::safesocket {
namespace {

using namespace std::chrono_literals;

// Reports a process start 10 seconds back and no listed programs, so Connect does not treat the
// daemon as still starting.
class LateProcesses : public ProcessSource {
 public:
  explicit LateProcesses(base::Time start) : start_(start) {}
  base::Time ProcessStart() override { return start_; }
  base::Result<std::vector<std::string>> ExecutableNames() override { return std::vector<std::string>{}; }

 private:
  base::Time start_;
};

TEST(ConnectWin, BusyPipeRetriesEveryTenMillisecondsThenTimesOut) {
  testing::TestEndpoint ep("busy");
  const std::wstring name = base::Utf8ToWide(ep.path());
  // The fourth argument allows a single instance, and this handle keeps it open for the whole
  // test; once the first client takes it, every later open of this name finds the pipe busy.
  base::win::UniqueHandle only(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                                                  nullptr));
  ASSERT_TRUE(only);
  // The first client takes the only instance.
  auto first = Connect(base::Context::Background(), {ep.path()});
  ASSERT_TRUE(first) << first.error().message();

  base::FakeClock clock;
  LateProcesses procs(clock.Now().Add(-10s));
  // The lambda captures clock, procs and ep by reference; fut.get() below runs before any of them
  // goes out of scope.
  auto fut = std::async(std::launch::async, [&] {
    return Connect(base::Context::Background(), {ep.path(), &clock, &procs});
  });
  // Spins rather than polls (see connect_test.cc); bounded the same way.
  const auto deadline = std::chrono::steady_clock::now() + testing::kWaitLimit;
  while (fut.wait_for(0s) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) testing::AbortStuck("Connect to give up on the busy pipe");
    // A waiter means the dialer is asleep on the fake clock; advancing by exactly kRetryBusyPipe
    // ends that one sleep, so no retry costs real time.
    if (clock.Waiters() > 0) {
      clock.Advance(kRetryBusyPipe);
    } else {
      std::this_thread::yield();
    }
  }
  auto second = fut.get();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "i/o timeout");
  EXPECT_TRUE(base::Is(second.error(), base::ErrorKind::kTimeout));
  // Two seconds in steps of kRetryBusyPipe is exactly 200 sleeps, all of that length and none of
  // any other.
  EXPECT_EQ(clock.RequestedDurations(), std::vector<base::Duration>(200, kRetryBusyPipe));
}

}  // namespace
}  // namespace orvane::safesocket
