// A Clock for tests: time moves only when the test calls Advance. Sleepers
// and timers whose moment has come are released by Advance, in time order
// (ties in the order they were armed). Thread-safe; timers and registrations
// made on it may outlive it.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "base/clock.h"

namespace orvane::base {

class FakeClock : public Clock {
 public:
  explicit FakeClock(Time start = Time::FromUTCDate(2024, 1, 2, 3, 4, 5));
  ~FakeClock() override;

  Time Now() override;
  std::chrono::steady_clock::time_point SteadyNow() override;
  bool Sleep(const Context& ctx, Duration d) override;
  std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> fn) override;

  // Moves time forward by d (d < 0 counts as 0), running due timers (on the
  // calling thread, without holding the clock's lock, each seeing Now() at its
  // own moment) and waking due sleepers. Timers armed for d <= 0, including
  // those armed by a timer function during this Advance, run in this or the
  // next Advance (Advance(0) runs them).
  void Advance(Duration d);
  // Blocks until at least n sleepers or pending timers are waiting; lets a
  // test wait for a task to reach its sleep instead of sleeping itself.
  // False when `limit` (real time) passes first: a task that never sleeps
  // fails the test instead of hanging it.
  [[nodiscard]] bool BlockUntilWaiters(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20));
  size_t Waiters();
  // Durations asked of Sleep, AfterFunc and Timer::Reset so far, in order.
  std::vector<Duration> RequestedDurations();

 private:
  struct State;
  class FakeTimer;
  std::shared_ptr<State> state_;
};

}  // namespace orvane::base
