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

struct stallDetector::shared {
  base::Clock& clock;
  const stallDetectorTimes times;
  const std::function<void()> probe;
  const std::function<void()> onStall;

  std::mutex mu;
  std::condition_variable roundEnded;
  bool stopped = false;     // guarded by mu
  bool inRound = false;     // guarded by mu
  std::unique_ptr<base::Timer> next;  // set once before the first round can run; reset under mu
};

stallDetector::stallDetector(base::Clock& clock, const stallDetectorTimes& times, std::function<void()> probe,
                             std::function<void()> onStall)
    : s_(std::make_shared<shared>(clock, times, std::move(probe), std::move(onStall))) {
  // The timer's function holds the state weakly: the state owns the timer.
  std::lock_guard lock(s_->mu);
  s_->next = clock.AfterFunc(base::Duration::zero(), [weak = std::weak_ptr<shared>(s_)] { round(weak); });
}

stallDetector::~stallDetector() {
  Stop();
  std::unique_lock lock(s_->mu);
  s_->roundEnded.wait(lock, [&] { return !s_->inRound; });
}

void stallDetector::Stop() {
  std::lock_guard lock(s_->mu);
  s_->stopped = true;
  s_->next->Stop();
}

bool stallDetector::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(s_->mu);
  return s_->roundEnded.wait_until(lock, deadline, [&] { return !s_->inRound; });
}

void stallDetector::round(const std::weak_ptr<shared>& weak) {
  std::shared_ptr<shared> s = weak.lock();
  if (!s) return;
  {
    std::lock_guard lock(s->mu);
    if (s->stopped) return;
    s->inRound = true;
  }
  {
    auto alarm = s->clock.AfterFunc(s->times.alarm, s->onStall);
    s->probe();
    // Destroying the timer stops it.
  }
  std::lock_guard lock(s->mu);
  s->inRound = false;
  if (!s->stopped) s->next->Reset(s->times.period);
  s->roundEnded.notify_all();
}

void app::runDeadlockTicker() {
  ticker_ = std::make_unique<stallDetector>(clock(), kStallTimes, [this] { auto held = mu.Lock(); },
                                            [this] { logTickerTimeout(); });
}

void app::logTickerTimeout() { Logf("ticker stalled; %s", dumpAllThreads(kStackDumpLimit)); }

}  // namespace orvane::ui
