// The application's stall detector: every 10 seconds it takes the
// application lock with a 5-second alarm armed; a lock held that long gets
// every thread's stack logged.
#include "win/ui/stall_detector.h"

#include "win/ui/app.h"
#include "win/ui/shell/thread_dump.h"

namespace orvane::ui {

using namespace std::chrono_literals;

namespace {
constexpr stallDetectorTimes kStallTimes{.alarm = 5s, .period = 10s};
constexpr size_t kStackDumpLimit = 1 << 20;
}  // namespace

void runStallDetector(base::Clock& clock, const base::Context& stop, const stallDetectorTimes& times,
                      const std::function<void()>& probe, const std::function<void()>& onStall) {
  while (!stop.Done()) {
    {
      auto alarm = clock.AfterFunc(times.alarm, onStall);
      probe();
      // Destroying the timer stops it.
    }
    if (!clock.Sleep(stop, times.period)) return;
  }
}

void app::runDeadlockTicker() {
  runStallDetector(clock(), stopContext(), kStallTimes, [this] { auto held = mu.Lock(); },
                   [this] { logTickerTimeout(); });
}

void app::logTickerTimeout() { Logf("ticker stalled; %s", dumpAllThreads(kStackDumpLimit)); }

}  // namespace orvane::ui
