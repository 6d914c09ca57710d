// Growing, jittered delays for retry loops: after each failed attempt the
// caller's thread sleeps a little longer; a success resets the count.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/format.h"

namespace orvane::backoff {

class Backoff {
 public:
  // Makes the timer that is waited on: fire() runs when d has passed.
  using NewTimerFunc =
      std::function<std::unique_ptr<base::Timer>(base::Duration d, std::function<void()> fire)>;
  // Draws the jitter: a number uniformly from [0, 1).
  using RandomFunc = std::function<double()>;

  // Timers come from clock (the real clock by default); jitter from a
  // generator seeded by the system.
  Backoff(std::string name, base::Logf logf, base::Duration max_backoff,
          base::Clock& clock = base::RealClock());

  // Called after every attempt with its error (success when it worked).
  // Success resets the count and returns at once; so does an ended context
  // (without counting). Otherwise the count grows and the calling thread
  // waits min(max, count² × 10ms) × a factor from [0.5, 1.5), or until ctx
  // ends. Delays of at least LogLongerThan are logged as
  //   "<name>: [v1] backoff: <ms> msec".
  // Not for concurrent use: one retry loop owns a Backoff.
  void BackOff(const base::Context& ctx, const base::Error& err);

  // Delays at least this long are logged; zero logs every delay.
  base::Duration LogLongerThan = base::Duration::zero();
  NewTimerFunc NewTimer;
  RandomFunc Random;

  int count() const { return count_; }

 private:
  int count_ = 0;
  base::Duration max_backoff_;
  std::string name_;
  base::Logf logf_;
};

}  // namespace orvane::backoff
