// The stall detector: every period it runs `probe` (which takes the lock it
// watches and lets go at once) with an alarm armed; when the probe has not
// returned by the alarm, `onStall` runs while the probe still waits.
//
// It has no thread of its own: each round is a timer function of the clock,
// the first one due at once. While a probe waits, the clock's timer queue
// serves the alarm from another of its threads (a thread costs about 1 MiB
// resident under Wine, whatever its stack).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/clock.h"

namespace orvane::ui {

struct stallDetectorTimes {
  base::Duration alarm;
  base::Duration period;
};

class stallDetector {
 public:
  // Arms the first round. `probe` and `onStall` run on the clock's timer
  // functions (real clock: its timer threads; fake clock: Advance's caller).
  stallDetector(base::Clock& clock, const stallDetectorTimes& times, std::function<void()> probe,
                std::function<void()> onStall);
  // Stops, then waits for a round in progress (its probe included) to end.
  ~stallDetector();
  stallDetector(const stallDetector&) = delete;
  stallDetector& operator=(const stallDetector&) = delete;

  // No round starts after this returns; one in progress goes on. Any thread.
  void Stop();
  // Waits until no round is in progress or `deadline` passes; true when none
  // is. Any thread.
  [[nodiscard]] bool WaitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  struct shared;
  static void round(const std::weak_ptr<shared>& weak);

  std::shared_ptr<shared> s_;
};

}  // namespace orvane::ui
