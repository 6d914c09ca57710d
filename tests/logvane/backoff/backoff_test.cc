/*
 * Tests Backoff. After the n-th straight failure the delay is n × n × 10 ms, capped at the
 * maximum. It is scaled by 0.5 + Random(), reset by a success, skipped when the context has
 * already ended, and logged when at least LogLongerThan. Recorder substitutes a timer factory that
 * records each delay and fires at once, so BackOff returns without waiting. The last test keeps
 * the default factory and waits on a fake clock.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <thread>

#include "base/fake_clock.h"
#include "logvane/backoff/backoff.h"
#include "support/poll_until.h"

namespace orvane::backoff {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A timer that fires as soon as it is made, recording the delay asked for.
class ImmediateTimer : public base::Timer {
 public:
  // The timer has already fired by the time it is returned, so there is nothing to stop or reset.
  bool Stop() override { return false; }
  bool Reset(base::Duration) override { return false; }
};

struct Recorder {
  std::vector<base::Duration> delays;
  std::vector<std::string> logs;

  base::Logf Logf() {
    return [this](const base::LogLine& l) { logs.emplace_back(l.text); };
  }
  Backoff::NewTimerFunc Timers() {
    return [this](base::Duration d, std::function<void()> fire) {
      delays.push_back(d);
      // Firing before returning lets BackOff finish inside the call.
      fire();
      return std::make_unique<ImmediateTimer>();
    };
  }
};

base::Error Failure() { return base::Error("attempt failed"); }

TEST(BackoffTest, BaseDelaysGrowQuadraticallyUpToTheMaximum) {
  Recorder r;
  Backoff b("watch", r.Logf(), 30s);
  b.NewTimer = r.Timers();
  b.Random = [] { return 0.5; };  // factor 1: the base delay itself
  for (int i = 0; i < 60; ++i) b.BackOff(base::Context::Background(), Failure());
  ASSERT_EQ(r.delays.size(), 60u);
  EXPECT_EQ(r.delays[0], 10ms);
  EXPECT_EQ(r.delays[1], 40ms);
  EXPECT_EQ(r.delays[2], 90ms);
  EXPECT_EQ(r.delays[3], 160ms);
  EXPECT_EQ(r.delays[53], 29160ms);  // 54 × 54 × 10ms
  // 55 × 55 × 10 ms is 30250 ms, over the 30 s maximum, so the cap holds from the 55th failure on.
  for (size_t i = 54; i < 60; ++i) EXPECT_EQ(r.delays[i], 30s) << "failure " << i + 1;
  // The count keeps rising past the cap.
  EXPECT_EQ(b.count(), 60);
}

TEST(BackoffTest, JitterScalesBetweenHalfAndOneAndAHalfTruncatedToNanoseconds) {
  struct Case {
    double random;
    base::Duration want;
  };
  const Case cases[] = {
      {0.0, 5ms}, {0.5, 10ms}, {0.123456789, 6234567ns}, {0.9999999999, 14999999ns}};
  for (const Case& c : cases) {
    Recorder r;
    Backoff b("x", r.Logf(), 30s);
    b.NewTimer = r.Timers();
    b.Random = [&] { return c.random; };
    b.BackOff(base::Context::Background(), Failure());
    ASSERT_EQ(r.delays.size(), 1u);
    EXPECT_EQ(r.delays[0], c.want) << c.random;
  }
}

TEST(BackoffTest, SuccessResetsSoNextFailureStartsAtTenMilliseconds) {
  Recorder r;
  Backoff b("x", r.Logf(), 30s);
  b.NewTimer = r.Timers();
  b.Random = [] { return 0.5; };
  for (int i = 0; i < 3; ++i) b.BackOff(base::Context::Background(), Failure());
  // A default Error means success and sets the count back to 0.
  b.BackOff(base::Context::Background(), base::Error());
  EXPECT_EQ(b.count(), 0);
  b.BackOff(base::Context::Background(), Failure());
  EXPECT_THAT(r.delays, ElementsAre(10ms, 40ms, 90ms, 10ms));
}

TEST(BackoffTest, EndedContextReturnsAtOnceWithoutCounting) {
  Recorder r;
  Backoff b("x", r.Logf(), 30s);
  b.NewTimer = r.Timers();
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  cancel();
  // An already-ended context skips counting, the timer and the log line.
  b.BackOff(ctx, Failure());
  EXPECT_EQ(b.count(), 0);
  EXPECT_THAT(r.delays, IsEmpty());
  EXPECT_THAT(r.logs, IsEmpty());
}

TEST(BackoffTest, LogsOnlyDelaysAtLeastTheThresholdInWholeMilliseconds) {
  Recorder r;
  Backoff b("ui: watch", r.Logf(), 30s);
  b.NewTimer = r.Timers();
  // With factor 1 the first three delays are 10, 40 and 90 ms, and only 90 ms is logged, so a
  // delay equal to the threshold counts.
  b.LogLongerThan = 90ms;
  b.Random = [] { return 0.5; };
  for (int i = 0; i < 3; ++i) b.BackOff(base::Context::Background(), Failure());
  b.Random = [] { return 0.0; };
  b.BackOff(base::Context::Background(), Failure());  // 160ms × 0.5 = 80ms: below
  b.Random = [] { return 0.0999; };
  // The fifth failure's base is 250 ms; 149.975 ms is logged as 149, cut to whole milliseconds.
  b.BackOff(base::Context::Background(), Failure());  // 250ms × 0.5999 = 149.975ms
  EXPECT_THAT(r.logs, ElementsAre("ui: watch: [v1] backoff: 90 msec",
                                  "ui: watch: [v1] backoff: 149 msec"));
}

TEST(BackoffTest, ZeroThresholdLogsEveryDelay) {
  Recorder r;
  Backoff b("svc", r.Logf(), 30s);
  b.NewTimer = r.Timers();
  // LogLongerThan is left unset, and even the 5 ms delay is logged.
  b.Random = [] { return 0.0; };
  b.BackOff(base::Context::Background(), Failure());
  EXPECT_THAT(r.logs, ElementsAre("svc: [v1] backoff: 5 msec"));
}

// With the default timer factory the wait is on the clock: it ends when the
// delay has passed on it, or when the context ends (and the timer is stopped).
TEST(BackoffTest, WaitsOnClockUntilDelayPassesOrContextEnds) {
  base::FakeClock clock;
  // Passing the clock makes the default timers wait on it.
  Backoff b("x", base::DiscardLogf(), 30s, clock);
  b.Random = [] { return 0.5; };

  std::atomic<bool> returned{false};
  std::thread t([&] {
    b.BackOff(base::Context::Background(), Failure());
    returned = true;
  });
  // Advancing before BackOff sleeps would be lost, so the test first waits for one waiter on the
  // clock.
  if (!clock.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the back-off to sleep");
  // 9 ms is short of the first 10 ms delay.
  clock.Advance(9ms);
  EXPECT_FALSE(returned.load());
  clock.Advance(1ms);
  t.join();
  EXPECT_TRUE(returned.load());

  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  // The second failure's base is 40 ms; the context is copied into the thread.
  std::thread t2([&, ctx = ctx] { b.BackOff(ctx, Failure()); });
  if (!clock.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the back-off to sleep");
  cancel();
  t2.join();
  // No waiter remains, so the timer was stopped when the context ended.
  EXPECT_EQ(clock.Waiters(), 0u);  // the timer was stopped
  EXPECT_THAT(clock.RequestedDurations(), ElementsAre(10ms, 40ms));
  // A failure whose wait is cut short still counts, unlike one whose context had ended before the
  // call.
  EXPECT_EQ(b.count(), 2);
}

}  // namespace
}  // namespace orvane::backoff
