#include "base/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/fake_clock.h"
#include "base/format.h"
#include "support/poll_until.h"

namespace orvane::base {
namespace {

// ---- FakeClock ----------------------------------------------------------------

TEST(FakeClockTest, TimeMovesOnlyWithAdvanceInStep) {
  const Time start = Time::FromUTCDate(2024, 1, 2, 3, 4, 5);
  FakeClock clock(start);
  const auto steady = clock.SteadyNow();
  EXPECT_EQ(clock.Now(), start);
  clock.Advance(90s);
  EXPECT_EQ(clock.Now(), start.Add(90s));
  EXPECT_EQ(clock.SteadyNow() - steady, 90s);
  EXPECT_EQ(clock.Since(steady), 90s);
  clock.Advance(-5s);  // time never runs backwards
  EXPECT_EQ(clock.Now(), start.Add(90s));
}

TEST(FakeClockTest, DueTimersRunInTimeOrderSeeingTheirOwnMoment) {
  FakeClock clock;
  const Time start = clock.Now();
  std::vector<std::pair<int, Duration>> ran;
  auto record = [&](int id) { return [&, id] { ran.emplace_back(id, clock.Now().Sub(start)); }; };
  auto t3 = clock.AfterFunc(3s, record(3));
  auto t1 = clock.AfterFunc(1s, record(1));
  auto t2a = clock.AfterFunc(2s, record(20));
  auto t2b = clock.AfterFunc(2s, record(21));  // same moment: arming order
  auto t9 = clock.AfterFunc(9s, record(9));
  EXPECT_EQ(clock.Waiters(), 5u);

  clock.Advance(5s);
  std::vector<std::pair<int, Duration>> want = {{1, 1s}, {20, 2s}, {21, 2s}, {3, 3s}};
  EXPECT_EQ(ran, want);
  EXPECT_EQ(clock.Now(), start.Add(5s));
  EXPECT_EQ(clock.Waiters(), 1u);
}

TEST(FakeClockTest, StopAndResetControlWhetherAndWhenTimersRun) {
  FakeClock clock;
  int runs = 0;
  auto stopped = clock.AfterFunc(1s, [&] { runs += 100; });
  EXPECT_TRUE(stopped->Stop());
  EXPECT_FALSE(stopped->Stop());

  auto timer = clock.AfterFunc(1s, [&] { ++runs; });
  EXPECT_TRUE(timer->Reset(3s));  // still pending: moved later
  clock.Advance(2s);
  EXPECT_EQ(runs, 0);
  clock.Advance(1s);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(timer->Stop());     // already ran
  EXPECT_FALSE(timer->Reset(1s));  // re-arms a fired timer
  clock.Advance(1s);
  EXPECT_EQ(runs, 2);

  {
    auto dropped = clock.AfterFunc(1s, [&] { runs += 100; });
  }
  clock.Advance(1s);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(clock.RequestedDurations(), (std::vector<Duration>{1s, 1s, 3s, 1s, 1s}));
}

TEST(FakeClockTest, TimerReArmedFromItsOwnFunctionRunsEachPeriodOfOneAdvance) {
  FakeClock clock;
  int ticks = 0;
  std::unique_ptr<Timer> timer;
  timer = clock.AfterFunc(1s, [&] {
    ++ticks;
    timer->Reset(1s);
  });
  clock.Advance(3s);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(timer->Stop());
}

TEST(FakeClockTest, SleepReturnsWhenTimeReachesItsEnd) {
  FakeClock clock;
  bool slept = false;
  std::thread sleeper([&] { slept = clock.Sleep(Context::Background(), 10s); });
  ASSERT_TRUE(clock.BlockUntilWaiters(1));
  clock.Advance(9s);
  EXPECT_EQ(clock.Waiters(), 1u);
  clock.Advance(1s);
  sleeper.join();
  EXPECT_TRUE(slept);
  EXPECT_EQ(clock.Waiters(), 0u);
  EXPECT_EQ(clock.RequestedDurations(), std::vector<Duration>{10s});
}

TEST(FakeClockTest, SleepWokenByCancelReturnsFalseAndStopsWaiting) {
  FakeClock clock;
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  bool slept = true;
  std::thread sleeper([&, ctx = ctx] { slept = clock.Sleep(ctx, 1h); });
  ASSERT_TRUE(clock.BlockUntilWaiters(1));
  cancel();
  sleeper.join();
  EXPECT_FALSE(slept);
  EXPECT_EQ(clock.Waiters(), 0u);
  // An ended context does not sleep at all.
  EXPECT_FALSE(clock.Sleep(ctx, 1s));
  EXPECT_TRUE(clock.Sleep(Context::Background(), 0s));
}

TEST(FakeClockTest, BlockUntilWaitersCountsSleepersAndTimers) {
  FakeClock clock;
  auto timer = clock.AfterFunc(5s, [] {});
  std::thread a([&] { (void)clock.Sleep(Context::Background(), 1s); });
  std::thread b([&] { (void)clock.Sleep(Context::Background(), 2s); });
  ASSERT_TRUE(clock.BlockUntilWaiters(3));
  EXPECT_EQ(clock.Waiters(), 3u);
  // Nobody else comes: the wait gives up after its limit instead of hanging.
  EXPECT_FALSE(clock.BlockUntilWaiters(4, 10ms));
  clock.Advance(2s);
  a.join();
  b.join();
  EXPECT_EQ(clock.Waiters(), 1u);
}

// ---- RealClock ------------------------------------------------------------------

// Counts events and lets a test await a number of them. Held through a
// shared_ptr by timer functions, which may still be returning when the test
// ends. (std::latch is not used: its atomic wait loses wake-ups in the
// mingw-w64 GCC 12 runtime.)
class Counter {
 public:
  void Add() {
    std::lock_guard lock(mu_);
    ++n_;
    cv_.notify_all();
  }
  void AwaitAtLeast(int n) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, orvane::testing::kWaitLimit, [&] { return n_ >= n; })) orvane::testing::AbortStuck(base::Sprintf("%d events", n));
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

TEST(RealClockTest, NowFollowsTheSystemClock) {
  const Time before = Time::FromSysTime(std::chrono::system_clock::now());
  const Time now = RealClock().Now();
  const Time after = Time::FromSysTime(std::chrono::system_clock::now());
  EXPECT_FALSE(now.Before(before));
  EXPECT_FALSE(now.After(after));
}

TEST(RealClockTest, AfterFuncRunsAndResetRunsAgain) {
  auto fired = std::make_shared<Counter>();
  auto timer = RealClock().AfterFunc(1ms, [fired] { fired->Add(); });
  fired->AwaitAtLeast(1);
  EXPECT_FALSE(timer->Stop());
  EXPECT_FALSE(timer->Reset(0ms));
  fired->AwaitAtLeast(2);
}

// A timer stopped while pending must never run, even when the stop races with
// its moment; one whose Stop lost the race runs exactly once.
TEST(RealClockTest, StopReturningTrueGuaranteesTheFunctionNeverRuns) {
  constexpr int kTimers = 300;
  struct Shared {
    std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(kTimers);
    Counter odd_ran;
  };
  auto shared = std::make_shared<Shared>();
  std::vector<std::unique_ptr<Timer>> timers;
  for (int i = 0; i < kTimers; ++i) {
    timers.push_back(RealClock().AfterFunc(Duration(i % 3 * 1000), [shared, i] {
      shared->runs[i].fetch_add(1);
      if (i % 2) shared->odd_ran.Add();
    }));
  }
  // Even timers are destroyed (which stops them), odd ones stopped explicitly.
  std::vector<bool> stopped(kTimers);
  int must_run = 0;
  for (int i = 0; i < kTimers; ++i) {
    if (i % 2) {
      stopped[i] = timers[i]->Stop();
      must_run += !stopped[i];
    } else {
      timers[i].reset();
    }
  }
  shared->odd_ran.AwaitAtLeast(must_run);
  // Functions are taken in time order, so once a timer armed after all of
  // them has run, every one that was going to start has started.
  auto flushed = std::make_shared<Counter>();
  auto last = RealClock().AfterFunc(2ms, [flushed] { flushed->Add(); });
  flushed->AwaitAtLeast(1);
  for (int i = 1; i < kTimers; i += 2) {
    EXPECT_EQ(shared->runs[i].load(), stopped[i] ? 0 : 1)
        << "timer " << i << (stopped[i] ? " ran after a successful Stop" : " ran twice");
  }
}

TEST(RealClockTest, BlockedTimerFunctionDoesNotHoldUpOthers) {
  struct Shared {
    Counter second_ran;
    Counter done;
  };
  auto shared = std::make_shared<Shared>();
  auto first = RealClock().AfterFunc(0ms, [shared] {
    shared->second_ran.AwaitAtLeast(1);
    shared->done.Add();
  });
  auto second = RealClock().AfterFunc(1ms, [shared] { shared->second_ran.Add(); });
  shared->done.AwaitAtLeast(1);
}

TEST(RealClockTest, SleepEndsAtOnceWhenTheContextIsCanceled) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  bool slept = true;
  std::thread sleeper([&, ctx = ctx] { slept = RealClock().Sleep(ctx, 1h); });
  cancel();
  sleeper.join();
  EXPECT_FALSE(slept);
  EXPECT_TRUE(RealClock().Sleep(Context::Background(), 1ms));
}

}  // namespace
}  // namespace orvane::base
