// The stall detector with a fake clock and a lock the test holds, and the
// stall report's thread dump while other threads are busy in the heap, in
// both builds (under Wine: the real thread suspension and unwinding).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fake_clock.h"
#include "base/format.h"
#include "support/poll_until.h"
#include "win/ui/stall_detector.h"
#include "win/ui/shell/thread_dump.h"

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;

constexpr stallDetectorTimes kTimes{.alarm = 5s, .period = 10s};

// Waits for the detector to have asked the clock for `n` durations.
::testing::AssertionResult AwaitRequests(base::FakeClock& clock, size_t n) {
  return testing::PollUntil(testing::kWaitLimit, base::Sprintf("the detector to ask the clock for %d durations", n),
                            [&] { return clock.RequestedDurations().size() >= n; });
}

// The rounds run inside Advance: a round whose probe waits for the test's
// lock runs on a thread of its own, so that the test can fire the alarm.
std::thread AdvanceOnAnotherThread(base::FakeClock& clock, base::Duration d) {
  return std::thread([&clock, d] { clock.Advance(d); });
}

TEST(StallDetectorTest, HeldLockWritesTheReportAndTheDetectorGoesOn) {
  base::FakeClock clock;
  std::mutex watched;
  std::mutex reportsMu;
  std::vector<std::string> reports;

  std::unique_lock held(watched);
  std::optional<stallDetector> detector;
  detector.emplace(clock, kTimes, [&] { std::lock_guard lock(watched); },
                   [&] {
                     std::string dump = dumpAllThreads(1 << 20);
                     std::lock_guard lock(reportsMu);
                     reports.push_back("ticker stalled; " + dump);
                   });
  ASSERT_TRUE(AwaitRequests(clock, 1)) << "the first round was never armed";
  std::thread firstRound = AdvanceOnAnotherThread(clock, base::Duration::zero());
  ASSERT_TRUE(AwaitRequests(clock, 2)) << "the alarm was never armed";
  clock.Advance(kTimes.alarm);  // the alarm fires while the probe waits for the lock
  {
    std::lock_guard lock(reportsMu);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].starts_with("ticker stalled; thread ")) << reports[0];
#ifdef _WIN32
    // The waiting round's own stack was walked: it has frames.
    EXPECT_NE(reports[0].find("\n  "), std::string::npos) << reports[0];
#endif
  }
  held.unlock();
  // The probe returns, and the next round is due a period later.
  firstRound.join();
  ASSERT_TRUE(AwaitRequests(clock, 3));
  clock.Advance(kTimes.period);
  ASSERT_TRUE(AwaitRequests(clock, 5)) << "the detector did not go on";
  EXPECT_EQ(clock.RequestedDurations(), (std::vector<base::Duration>{0s, 5s, 10s, 5s, 10s}));
  clock.Advance(kTimes.alarm);
  {
    std::lock_guard lock(reportsMu);
    EXPECT_EQ(reports.size(), 1u) << "a free lock reports nothing";
  }
  detector.reset();
  clock.Advance(kTimes.period);
  EXPECT_EQ(clock.RequestedDurations().size(), 5u) << "a round ran after the detector was gone";
}

// Stop ends the rounds; a round in progress ends first, and WaitUntil says
// whether it did by the deadline (an application that exits with the lock
// held must not wait for ever).
TEST(StallDetectorTest, StopWaitsForTheRoundInProgressOnlyUntilTheDeadline) {
  base::FakeClock clock;
  std::mutex watched;
  std::atomic<int> probes{0};
  stallDetector detector(clock, kTimes, [&] {
    ++probes;
    std::lock_guard lock(watched);
  }, [] {});
  std::unique_lock held(watched);
  std::thread round = AdvanceOnAnotherThread(clock, base::Duration::zero());
  ASSERT_TRUE(testing::PollUntil(testing::kWaitLimit, "the first probe", [&] { return probes.load() == 1; }));
  detector.Stop();
  EXPECT_FALSE(detector.WaitUntil(std::chrono::steady_clock::now() + 50ms)) << "the round's probe still waits";
  held.unlock();
  round.join();
  EXPECT_TRUE(detector.WaitUntil(std::chrono::steady_clock::now() + testing::kWaitLimit));
  clock.Advance(kTimes.period);
  EXPECT_EQ(probes.load(), 1) << "a round ran after Stop";
}

// A thread suspended inside the allocator holds the heap lock; a dump that
// allocated before resuming it would wait for that lock for ever.
TEST(StallDetectorTest, ThreadDumpWhileOtherThreadsAllocateFinishes) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      std::vector<std::string> keep(64);
      for (size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        keep[i % keep.size()] = std::string(16 + (i * 37 + static_cast<size_t>(w)) % 4000, 'x');
      }
    });
  }
  auto dumps = std::async(std::launch::async, [] {
    size_t frames = 0;
    for (int i = 0; i < 200; ++i) {
      std::string d = dumpAllThreads(1 << 20);
      if (d.find("thread ") != std::string::npos) ++frames;
    }
    return frames;
  });
  if (dumps.wait_for(120s) != std::future_status::ready) {
    // A worker may be stopped inside the allocator: report without
    // allocating, and end here, since the hung thread cannot be joined.
    std::fputs("FAILED: the thread dump hung while other threads allocated\n", stderr);
    std::_Exit(1);
  }
  stop = true;
  for (auto& t : workers) t.join();
  EXPECT_EQ(dumps.get(), 200u);
}

}  // namespace
}  // namespace orvane::ui
