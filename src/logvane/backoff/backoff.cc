/*
 * Sleeps with growing, jittered delays after failures: BackOff counts consecutive errors, derives
 * a delay, and blocks until a timer fires or the context ends; a success resets the count.
 */
#include "logvane/backoff/backoff.h"

#include <condition_variable>
#include <mutex>
#include <random>

namespace orvane::backoff {
namespace {

constexpr base::Duration kUnit = std::chrono::milliseconds(10);
// From this count on the maximum is used directly: count² × 10ms is far
// beyond any maximum by then and would overflow 64-bit nanoseconds near 2^20.
constexpr int kCountCap = 1 << 19;

Backoff::RandomFunc SystemRandom() {
  auto gen = std::make_shared<std::mt19937_64>(std::random_device{}());
  return [gen] { return std::uniform_real_distribution<double>(0.0, 1.0)(*gen); };
}

}  // namespace

Backoff::Backoff(std::string name, base::Logf logf, base::Duration max_backoff, base::Clock& clock)
    : NewTimer([&clock](base::Duration d, std::function<void()> fire) {
        return clock.AfterFunc(d, std::move(fire));
      }),
      Random(SystemRandom()),
      max_backoff_(max_backoff),
      name_(std::move(name)),
      logf_(std::move(logf)) {}

void Backoff::BackOff(const base::Context& ctx, const base::Error& err) {
  if (!err) {
    count_ = 0;
    return;
  }
  // An ended context neither waits nor counts the failure.
  if (ctx.Done()) return;

  if (count_ < kCountCap) ++count_;
  base::Duration d = max_backoff_;
  if (count_ < kCountCap) {
    // Grows as count² × 10ms: the third failure gives 90ms, unless max_backoff_ is smaller.
    base::Duration grown = kUnit * (static_cast<int64_t>(count_) * count_);
    if (grown < d) d = grown;
  }
  // The default Random gives values in [0, 1), so the delay is scaled by 0.5 to under 1.5; 90ms
  // becomes 45ms to just under 135ms.
  double factor = Random() + 0.5;
  d = base::Duration(static_cast<int64_t>(static_cast<double>(d.count()) * factor));

  if (d >= LogLongerThan) {
    base::Log(logf_, "%s: [v1] backoff: %d msec", name_,
              std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }

  struct Wait {
    std::mutex mu;
    std::condition_variable cv;
    bool fired = false;
    bool ended = false;
  };
  // Shared with both callbacks, which may run after BackOff returns.
  auto w = std::make_shared<Wait>();
  std::unique_ptr<base::Timer> timer = NewTimer(d, [w] {
    std::lock_guard lock(w->mu);
    w->fired = true;
    w->cv.notify_all();
  });
  // Registered without holding w->mu: it runs at once when ctx has ended.
  base::OnDoneRegistration on_done = ctx.OnDone([w] {
    std::lock_guard lock(w->mu);
    w->ended = true;
    w->cv.notify_all();
  });
  std::unique_lock lock(w->mu);
  w->cv.wait(lock, [&] { return w->fired || w->ended; });
  bool fired = w->fired;
  lock.unlock();
  // When the context ended first the pending timer is stopped; a late callback would only touch
  // the shared Wait.
  if (!fired && timer) timer->Stop();
}

}  // namespace orvane::backoff
