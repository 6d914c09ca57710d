#include "base/fake_clock.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/context.h"

namespace orvane::base {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The fake monotonic clock starts far from zero so that code subtracting
// durations from it never goes below the epoch.
constexpr SteadyTime kSteadyStart{std::chrono::hours(24 * 365)};

SteadyTime SaturatingAdd(SteadyTime t, Duration d) {
  const auto max = SteadyTime::max();
  if (d > Duration::zero() && t.time_since_epoch() > max.time_since_epoch() - d) return max;
  return t + d;
}

}  // namespace

struct FakeClock::State {
  // A sleeper or a timer waiting for its moment.
  struct Waiter {
    bool is_timer = false;
    std::function<void()> fn;  // timers only
    // Guarded by State::mu.
    bool queued = false;
    bool fired = false;  // sleepers only
    std::pair<SteadyTime, uint64_t> key;
  };
  using Key = std::pair<SteadyTime, uint64_t>;

  std::mutex mu;
  std::condition_variable changed;  // time moved, a waiter came or went, a context ended
  Time wall_start;
  SteadyTime steady = kSteadyStart;
  uint64_t next_seq = 0;
  std::map<Key, std::shared_ptr<Waiter>> waiting;
  std::vector<Duration> requested;

  // Queues w at d from now (d <= 0: due at the next Advance). Caller holds mu.
  void ArmLocked(const std::shared_ptr<Waiter>& w, Duration d) {
    w->key = {SaturatingAdd(steady, std::max(d, Duration::zero())), next_seq++};
    w->queued = true;
    waiting.emplace(w->key, w);
    changed.notify_all();
  }
  // Caller holds mu. True when w was queued.
  bool UnqueueLocked(const std::shared_ptr<Waiter>& w) {
    if (!w->queued) return false;
    waiting.erase(w->key);
    w->queued = false;
    return true;
  }
};

class FakeClock::FakeTimer final : public Timer {
 public:
  FakeTimer(std::shared_ptr<State> s, std::shared_ptr<State::Waiter> w)
      : state_(std::move(s)), waiter_(std::move(w)) {}
  ~FakeTimer() override { FakeTimer::Stop(); }

  bool Stop() override {
    std::lock_guard lock(state_->mu);
    return state_->UnqueueLocked(waiter_);
  }
  bool Reset(Duration d) override {
    std::lock_guard lock(state_->mu);
    state_->requested.push_back(d);
    bool was = state_->UnqueueLocked(waiter_);
    state_->ArmLocked(waiter_, d);
    return was;
  }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<State::Waiter> waiter_;
};

FakeClock::FakeClock(Time start) : state_(std::make_shared<State>()) {
  state_->wall_start = start;
}

FakeClock::~FakeClock() = default;

Time FakeClock::Now() {
  std::lock_guard lock(state_->mu);
  return state_->wall_start.Add(state_->steady - kSteadyStart);
}

std::chrono::steady_clock::time_point FakeClock::SteadyNow() {
  std::lock_guard lock(state_->mu);
  return state_->steady;
}

bool FakeClock::Sleep(const Context& ctx, Duration d) {
  std::shared_ptr<State> st = state_;
  {
    std::lock_guard lock(st->mu);
    st->requested.push_back(d);
  }
  if (ctx.Done()) return false;
  if (d <= Duration::zero()) return true;

  auto w = std::make_shared<State::Waiter>();
  {
    std::lock_guard lock(st->mu);
    st->ArmLocked(w, d);
  }
  // Taking the lock before notifying means the sleeper is either waiting or
  // has not yet checked Done(), so the wake-up cannot be lost.
  OnDoneRegistration reg = ctx.OnDone([raw = st.get()] {
    { std::lock_guard lock(raw->mu); }
    raw->changed.notify_all();
  });
  std::unique_lock lock(st->mu);
  st->changed.wait(lock, [&] { return w->fired || ctx.Done(); });
  st->UnqueueLocked(w);
  return w->fired;
}

std::unique_ptr<Timer> FakeClock::AfterFunc(Duration d, std::function<void()> fn) {
  auto w = std::make_shared<State::Waiter>();
  w->is_timer = true;
  w->fn = std::move(fn);
  std::lock_guard lock(state_->mu);
  state_->requested.push_back(d);
  state_->ArmLocked(w, d);
  return std::make_unique<FakeTimer>(state_, std::move(w));
}

void FakeClock::Advance(Duration d) {
  std::shared_ptr<State> st = state_;
  std::unique_lock lock(st->mu);
  const SteadyTime target = SaturatingAdd(st->steady, std::max(d, Duration::zero()));
  for (;;) {
    auto first = st->waiting.begin();
    if (first == st->waiting.end() || first->first.first > target) break;
    std::shared_ptr<State::Waiter> w = first->second;
    st->UnqueueLocked(w);
    // Each waiter sees the clock at its own moment, as if time passed in steps.
    if (w->key.first > st->steady) st->steady = w->key.first;
    if (!w->is_timer) {
      w->fired = true;
      st->changed.notify_all();
      continue;
    }
    lock.unlock();
    // Reset from inside fn may re-arm the waiter, so run a copy.
    std::function<void()> fn = w->fn;
    fn();
    fn = nullptr;
    w.reset();
    lock.lock();
  }
  if (target > st->steady) st->steady = target;
  st->changed.notify_all();
}

bool FakeClock::BlockUntilWaiters(size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mu);
  return state_->changed.wait_for(lock, limit, [&] { return state_->waiting.size() >= n; });
}

size_t FakeClock::Waiters() {
  std::lock_guard lock(state_->mu);
  return state_->waiting.size();
}

std::vector<Duration> FakeClock::RequestedDurations() {
  std::lock_guard lock(state_->mu);
  return state_->requested;
}

}  // namespace orvane::base
