// The stall detector: every 10 seconds it takes the application lock with a
// 5-second alarm armed; a lock held that long gets every thread's stack logged.
#include "win/ui/app.h"
#include "win/ui/thread_dump.h"

namespace orvane::ui {

using namespace std::chrono_literals;

namespace {
constexpr auto kStallAlarm = 5s;
constexpr auto kStallPeriod = 10s;
constexpr size_t kStackDumpLimit = 1 << 20;
}  // namespace

void app::runDeadlockTicker() {
  while (!stopContext().Done()) {
    {
      auto alarm = clock().AfterFunc(kStallAlarm, [this] { logTickerTimeout(); });
      { auto held = mu.Lock(); }
      // Destroying the timer stops it.
    }
    if (!clock().Sleep(stopContext(), kStallPeriod)) return;
  }
}

void app::logTickerTimeout() { Logf("ticker stalled; %s", dumpAllThreads(kStackDumpLimit)); }

}  // namespace orvane::ui
