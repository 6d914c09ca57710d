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

// A one-shot timer armed by Clock::AfterFunc.
class Timer {
 public:
  virtual ~Timer() = default;
  // Prevents the function from running; true when it had not run yet.
  virtual bool Stop() = 0;
  // Re-arms for d from now; true when the timer was still pending.
  virtual bool Reset(Duration d) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock now.
  virtual Time Now() = 0;
  // Monotonic now, for measuring elapsed time and deadlines.
  virtual std::chrono::steady_clock::time_point SteadyNow() = 0;
  // Blocks for d or until ctx ends; true when the full duration passed.
  virtual bool Sleep(const Context& ctx, Duration d) = 0;
  // Runs fn on another thread once d has passed (unless stopped first).
  [[nodiscard]] virtual std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> fn) = 0;

  Duration Since(std::chrono::steady_clock::time_point t) { return SteadyNow() - t; }
};

// The process's real clock (system and steady clocks, real sleeping).
Clock& RealClock();

}  // namespace orvane::base
