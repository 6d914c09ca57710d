// The stall detector: every period it runs `probe` (which takes the lock it
// watches and lets go at once) with an alarm armed; when the probe has not
// returned by the alarm, `onStall` runs on the clock's timer thread while
// the probe still waits. Runs on the calling thread until `stop` ends.
#pragma once

#include <functional>

#include "base/clock.h"
#include "base/context.h"

namespace orvane::ui {

struct stallDetectorTimes {
  base::Duration alarm;
  base::Duration period;
};

void runStallDetector(base::Clock& clock, const base::Context& stop, const stallDetectorTimes& times,
                      const std::function<void()>& probe, const std::function<void()>& onStall);

}  // namespace orvane::ui
