// An injectable source of time: everything that reads the time, sleeps or
// arms a timer goes through a Clock so tests can drive time by hand.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/duration.h"
#include "base/time.h"

namespace orvane::base {

class Context;

// A one-shot timer armed by Clock::AfterFunc. Stop and Reset may be called
// from any thread, including from inside the timer's own function.
class Timer {
 public:
  // Destroying the timer stops it (as Stop does); it does not wait for a
  // function that is already running.
  virtual ~Timer() = default;
  // Prevents the function from running. True when it was still pending: then
  // it is guaranteed not to run (until a Reset). False when it had already
  // been started (it may still be running) or the timer was stopped.
  virtual bool Stop() = 0;
  // Re-arms for d from now, whether or not the function already ran (it runs
  // again then); true when the timer was still pending.
  virtual bool Reset(Duration d) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock now.
  virtual Time Now() = 0;
  // Monotonic now, for measuring elapsed time and deadlines.
  virtual std::chrono::steady_clock::time_point SteadyNow() = 0;
  // Blocks for d or until ctx ends; true when the full duration passed, false
  // at once when ctx has already ended. d <= 0 returns true without blocking.
  virtual bool Sleep(const Context& ctx, Duration d) = 0;
  // Runs fn on another thread once d has passed (unless stopped first). Keep
  // the returned timer: destroying it stops it. RealClock runs functions that
  // come due together on separate threads, so one that blocks does not hold
  // up the others; FakeClock runs them on the thread that calls Advance.
  [[nodiscard]] virtual std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> fn) = 0;

  Duration Since(std::chrono::steady_clock::time_point t) { return SteadyNow() - t; }
};

// The process's real clock (system and steady clocks, real sleeping). The
// object lives for the whole process and is safe to use from any thread.
Clock& RealClock();

}  // namespace orvane::base
