/*
 * Exercises Context: the never-ending Background, cancelable and deadline children, and OnDone
 * registrations whose Reset must not race with a running callback. Deadlines run on a FakeClock,
 * whose Advance moves time and whose Waiters count shows live timers, so only the last test waits
 * on real time. Gate and Barrier are local helpers for the threaded tests. Each of their waits is
 * bounded by kWaitLimit and calls AbortStuck instead of hanging.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/fake_clock.h"
#include "support/poll_until.h"

namespace orvane::base {
namespace {

// A count-down gate on a mutex and condition variable. std::latch is not
// used: its atomic wait loses wake-ups in the mingw-w64 GCC 12 runtime.
class Gate {
 public:
  // count is how many CountDown calls open the gate; a count of zero or less starts it open.
  explicit Gate(int count) : count_(count) {}
  void CountDown() {
    std::lock_guard lock(mu_);
    // Testing <= rather than == keeps the gate open if CountDown is called more times than the
    // count.
    if (--count_ <= 0) cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    // The predicate overload rechecks count_ after spurious wake-ups; a false return means the
    // limit passed with the gate still closed.
    if (!cv_.wait_for(lock, orvane::testing::kWaitLimit, [&] { return count_ <= 0; })) orvane::testing::AbortStuck("every thread at the latch");
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_;
};

// A reusable barrier for a fixed number of threads (std::barrier has the same
// atomic-wait problem as std::latch there).
class Barrier {
 public:
  explicit Barrier(int n) : n_(n) {}
  void ArriveAndWait() {
    std::unique_lock lock(mu_);
    // A waiter watches the generation it saw on arrival, not arrived_: the last arrival resets
    // arrived_ to zero for the next round, so a waiter checking arrived_ could miss its release or
    // be held by the next round's arrivals.
    const uint64_t gen = generation_;
    // With n_ of 3, the third arrival resets the count, bumps the generation and wakes the other
    // two; it returns without waiting itself.
    if (++arrived_ == n_) {
      arrived_ = 0;
      ++generation_;
      cv_.notify_all();
      return;
    }
    if (!cv_.wait_for(lock, orvane::testing::kWaitLimit, [&] { return generation_ != gen; })) orvane::testing::AbortStuck("every thread at the barrier");
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  const int n_;
  int arrived_ = 0;
  uint64_t generation_ = 0;
};

// Background has no deadline and no error, and WaitFor returns false; an OnDone callback on it
// never runs, and resetting that registration is allowed.
TEST(ContextTest, BackgroundNeverEndsAndIgnoresCallbacks) {
  Context bg = Context::Background();
  EXPECT_FALSE(bg.Done());
  EXPECT_FALSE(bg.Err());
  EXPECT_EQ(bg.Deadline(), std::nullopt);
  EXPECT_FALSE(bg.WaitFor(0ms));
  bool ran = false;
  OnDoneRegistration reg = bg.OnDone([&] { ran = true; });
  reg.Reset();
  EXPECT_FALSE(ran);
}

TEST(ContextTest, CancelEndsWithTheCanceledSentinelAndRunsCallbacksOnce) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  int runs = 0;
  OnDoneRegistration reg = ctx.OnDone([&] { ++runs; });
  EXPECT_FALSE(ctx.Done());
  EXPECT_FALSE(ctx.Err());
  EXPECT_FALSE(ctx.WaitFor(0ms));

  // The second cancel changes nothing: the callback count stays 1 and the error stays the canceled
  // sentinel, which is compared by identity through SameAs rather than by text.
  cancel();
  cancel();
  EXPECT_TRUE(ctx.Done());
  EXPECT_TRUE(ctx.Err().SameAs(CanceledError()));
  EXPECT_EQ(ctx.Err().message(), "context canceled");
  EXPECT_EQ(runs, 1);
  // Once ended, Wait returns at once and WaitFor reports true at once instead of waiting out the
  // hour.
  ctx.Wait();
  EXPECT_TRUE(ctx.WaitFor(1h));

  // Registering on an ended context runs the callback at once, on this thread.
  std::thread::id ran_on;
  OnDoneRegistration late = ctx.OnDone([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(ContextTest, CancelReachesEveryDescendantButNotTheParent) {
  auto [parent, cancel_parent] = Context::WithCancel(Context::Background());
  auto [child, cancel_child] = Context::WithCancel(parent);
  auto [grandchild, cancel_grandchild] = Context::WithCancel(child);
  auto [sibling, cancel_sibling] = Context::WithCancel(parent);

  // Cancellation only flows downward: ending the middle of the chain ends its grandchild but
  // leaves the parent and the parent's other child running.
  cancel_child();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(grandchild.Done());
  EXPECT_FALSE(parent.Done());
  EXPECT_FALSE(sibling.Done());

  cancel_parent();
  EXPECT_TRUE(sibling.Done());
  EXPECT_TRUE(sibling.Err().SameAs(CanceledError()));

  // A child of an already ended parent starts ended.
  auto [late, cancel_late] = Context::WithCancel(parent);
  EXPECT_TRUE(late.Done());
}

TEST(ContextTest, DeadlineOnFakeClockEndsWhenTimeAdvancesPastIt) {
  FakeClock clock;
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 5s, clock);
  auto [child, cancel_child] = Context::WithCancel(ctx);
  // Both deadlines are the fake clock's now plus 5s; a plain cancel child inherits its parent's
  // deadline.
  EXPECT_EQ(ctx.Deadline(), clock.SteadyNow() + 5s);
  EXPECT_EQ(child.Deadline(), ctx.Deadline());

  // At 4999ms the context is still live; the next 1ms reaches the deadline exactly, and reaching
  // it counts as exceeded.
  clock.Advance(4999ms);
  EXPECT_FALSE(ctx.Done());
  clock.Advance(1ms);
  EXPECT_TRUE(ctx.Done());
  EXPECT_TRUE(ctx.Err().SameAs(DeadlineExceededError()));
  EXPECT_EQ(ctx.Err().message(), "context deadline exceeded");
  // Children carry the parent's reason, not "canceled".
  EXPECT_TRUE(child.Err().SameAs(DeadlineExceededError()));
}

TEST(ContextTest, EarliestDeadlineAlongTheChainWins) {
  FakeClock clock;
  const auto start = clock.SteadyNow();
  auto [outer, cancel_outer] = Context::WithTimeout(Context::Background(), 10s, clock);
  // Asking for 20s under a 10s parent yields the parent's earlier deadline, start+10s, while the
  // 2s request keeps start+2s.
  auto [later, cancel_later] = Context::WithTimeout(outer, 20s, clock);
  auto [sooner, cancel_sooner] = Context::WithTimeout(outer, 2s, clock);
  EXPECT_EQ(later.Deadline(), start + 10s);
  EXPECT_EQ(sooner.Deadline(), start + 2s);

  // After 2s only sooner ends; 8s more brings the total to 10s, the deadline shared by outer and
  // later.
  clock.Advance(2s);
  EXPECT_TRUE(sooner.Done());
  EXPECT_FALSE(outer.Done());
  clock.Advance(8s);
  EXPECT_TRUE(later.Err().SameAs(DeadlineExceededError()));
}

TEST(ContextTest, PastDeadlineEndsAtOnceWithoutTimer) {
  FakeClock clock;
  auto [zero, c1] = Context::WithTimeout(Context::Background(), 0s, clock);
  auto [past, c2] = Context::WithDeadline(Context::Background(), clock.SteadyNow() - 1s, clock);
  EXPECT_TRUE(zero.Err().SameAs(DeadlineExceededError()));
  EXPECT_TRUE(past.Err().SameAs(DeadlineExceededError()));
  // A zero timeout and a deadline 1s in the past both end at construction, so no timer is
  // registered on the clock.
  EXPECT_EQ(clock.Waiters(), 0u);
}

// One 1h timeout holds one clock waiter. Cancel releases it and records Canceled rather than
// DeadlineExceeded, and letting ctx and cancel leave scope without canceling releases it too.
TEST(ContextTest, CancelOrDroppingTheContextReleasesItsDeadlineTimer) {
  FakeClock clock;
  {
    auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 1h, clock);
    EXPECT_EQ(clock.Waiters(), 1u);
    cancel();
    EXPECT_EQ(clock.Waiters(), 0u);
    EXPECT_TRUE(ctx.Err().SameAs(CanceledError()));
  }
  {
    auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 1h, clock);
    EXPECT_EQ(clock.Waiters(), 1u);
  }
  EXPECT_EQ(clock.Waiters(), 0u);
}

// Ending a registration before cancel, by destruction at scope end or by Reset on a move target,
// keeps its callback from running, and the moved-from registration does not run it either.
TEST(ContextTest, ResetBeforeEndMeansTheCallbackNeverRuns) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  bool ran = false;
  {
    OnDoneRegistration reg = ctx.OnDone([&] { ran = true; });
  }
  OnDoneRegistration moved_from = ctx.OnDone([&] { ran = true; });
  OnDoneRegistration target = std::move(moved_from);
  target.Reset();
  cancel();
  EXPECT_FALSE(ran);
}

// One callback resets its own registration and the other overwrites its own with an empty one
// while running. Both must return rather than wait for the callback they are inside, and runs
// shows the first ran once.
TEST(ContextTest, ResetFromInsideTheCallbackDoesNotDeadlock) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  OnDoneRegistration reg;
  int runs = 0;
  reg = ctx.OnDone([&] {
    ++runs;
    reg.Reset();
  });
  OnDoneRegistration dropped_inside;
  dropped_inside = ctx.OnDone([&] { dropped_inside = OnDoneRegistration(); });
  cancel();
  EXPECT_EQ(runs, 1);
}

TEST(ContextTest, ResetOnAnotherThreadWaitsForARunningCallback) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  Gate entered(1), release(1);
  std::atomic<bool> finished{false};
  OnDoneRegistration reg = ctx.OnDone([&] {
    entered.CountDown();
    release.Wait();
    finished = true;
  });
  // The cancel function is copied into the thread, which then blocks inside the callback until
  // release opens.
  std::thread canceler([&, cancel = cancel] { cancel(); });
  entered.Wait();
  bool finished_when_reset_returned = false;
  // Reset is called while the callback is blocked; if Reset returned early, finished would still
  // be false when read.
  std::thread resetter([&] {
    reg.Reset();
    finished_when_reset_returned = finished.load();
  });
  // If release opens before Reset is entered, the callback finishes first and the check still
  // holds.
  release.CountDown();
  resetter.join();
  canceler.join();
  EXPECT_TRUE(finished_when_reset_returned);
}

// Many threads cancel parents and children and reset registrations at once:
// no callback may run twice or start after its Reset returned. The same
// threads serve every round (thread creation is slow under Wine).
TEST(ContextTest, ConcurrentCancelAndResetNeverRunLateOrTwice) {
  constexpr int kRounds = 300;
  constexpr int kRegs = 4;
  constexpr int kWorkers = kRegs + 2;
  // reset_returned is set only after Reset returns, so a callback that sees it true ran late; runs
  // catches a second run.
  struct Slot {
    std::atomic<bool> reset_returned{false};
    std::atomic<int> runs{0};
    OnDoneRegistration reg;
  };
  // Member order matters: child is built from parent.first, so parent must be constructed first.
  struct Round {
    std::pair<Context, CancelFunc> parent = Context::WithCancel(Context::Background());
    std::pair<Context, CancelFunc> child = Context::WithCancel(parent.first);
    Slot slots[kRegs];
  };
  std::atomic<int> late_or_double{0};
  std::unique_ptr<Round> round;
  // Both barriers count the main thread as a party, so it builds a round before start and replaces
  // it only after finish, when no worker still uses it.
  Barrier start(kWorkers + 1), finish(kWorkers + 1);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        start.ArriveAndWait();
        // Worker kRegs cancels the parent, worker kRegs+1 the child, and each other worker resets
        // one slot, all released together by start.
        if (w == kRegs) {
          round->parent.second();
        } else if (w == kRegs + 1) {
          round->child.second();
        } else {
          round->slots[w].reg.Reset();
          round->slots[w].reset_returned = true;
        }
        finish.ArriveAndWait();
      }
    });
  }
  for (int r = 0; r < kRounds; ++r) {
    round = std::make_unique<Round>();
    for (int i = 0; i < kRegs; ++i) {
      Slot& s = round->slots[i];
      // Odd slots register on the parent and even slots on the child, so both a direct cancel and
      // one passed down from the parent race with Reset.
      s.reg = (i % 2 ? round->parent.first : round->child.first).OnDone([&s, &late_or_double] {
        if (s.reset_returned.load() || s.runs.fetch_add(1) != 0) ++late_or_double;
      });
    }
    start.ArriveAndWait();
    finish.ArriveAndWait();
    // Whichever cancel wins, the child's reason is Canceled.
    EXPECT_TRUE(round->child.first.Err().SameAs(CanceledError()));
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(late_or_double.load(), 0);
}

TEST(ContextTest, RealClockTimeoutEndsWithDeadlineExceeded) {
  // This overload takes no clock, and the test waits for a real 1ms timer to fire.
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 1ms);
  ctx.Wait();
  EXPECT_TRUE(ctx.Err().SameAs(DeadlineExceededError()));
}

}  // namespace
}  // namespace orvane::base
