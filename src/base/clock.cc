#include "base/clock.h"

#include <condition_variable>
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "base/context.h"
#include "base/detached_thread.h"

namespace orvane::base {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// steady_clock + d without overflowing for huge durations.
SteadyTime SaturatingAdd(SteadyTime now, Duration d) {
  const auto max = SteadyTime::max();
  if (d > Duration::zero() && now.time_since_epoch() > max.time_since_epoch() - d) return max;
  return now + d;
}

// The process-wide timer queue behind RealClock().AfterFunc. Due functions are
// taken from an ordered map keyed by (due time, sequence), which serves as a
// priority queue that can also remove a stopped timer.
//
// Threads: one thread waits for the earliest timer; when it takes a due one to
// run and no other thread is idle, it starts another, so a slow or blocking
// function never delays the other timers (Go runs each AfterFunc function on
// its own goroutine). Surplus threads end after their function returns.
class TimerQueue {
 public:
  struct Entry {
    std::function<void()> fn;
    // Guarded by the queue's lock.
    bool queued = false;
    std::pair<SteadyTime, uint64_t> key;
  };

  static TimerQueue& Get() {
    // Never destroyed: its threads may still be waiting when the process exits.
    static TimerQueue* queue = new TimerQueue;
    return *queue;
  }

  void Arm(const std::shared_ptr<Entry>& e, Duration d) {
    std::lock_guard lock(mu_);
    ArmLocked(e, d);
  }

  // True when e was queued (its function had not been taken to run).
  bool Stop(const std::shared_ptr<Entry>& e) {
    std::shared_ptr<Entry> removed;  // released after the lock
    std::lock_guard lock(mu_);
    if (!e->queued) return false;
    auto it = queue_.find(e->key);
    removed = std::move(it->second);
    queue_.erase(it);
    e->queued = false;
    return true;
  }

  bool Reset(const std::shared_ptr<Entry>& e, Duration d) {
    std::lock_guard lock(mu_);
    bool was = e->queued;
    if (was) queue_.erase(e->key);
    e->queued = false;
    ArmLocked(e, d);
    return was;
  }

 private:
  // One waiting thread is all the queue needs between timers; each more
  // costs its stack (under Wine about 1 MiB resident per thread).
  static constexpr int kMaxIdleThreads = 1;
  static constexpr Duration kMaxWait = std::chrono::hours(24);

  TimerQueue() = default;

  void ArmLocked(const std::shared_ptr<Entry>& e, Duration d) {
    e->key = {SaturatingAdd(std::chrono::steady_clock::now(), d), next_seq_++};
    e->queued = true;
    bool earliest = queue_.empty() || e->key < queue_.begin()->first;
    queue_.emplace(e->key, e);
    if (threads_ == 0) StartThreadLocked();
    if (earliest) changed_.notify_all();
  }

  void StartThreadLocked() {
    ++threads_;
    ++idle_;
    StartDetachedThread([this] { Loop(); });
  }

  void Loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto first = queue_.begin();
      const SteadyTime now = std::chrono::steady_clock::now();
      const SteadyTime due = first->first.first;  // a copy: the entry may go while we wait
      if (due > now) {
        // Far-off waits are capped: some platforms' timed waits overflow near
        // time_point::max().
        const SteadyTime until = std::min(due, SaturatingAdd(now, kMaxWait));
        changed_.wait_until(lock, until);
        continue;
      }
      std::shared_ptr<Entry> e = std::move(first->second);
      queue_.erase(first);
      e->queued = false;
      if (--idle_ == 0) StartThreadLocked();
      lock.unlock();
      // Reset may re-arm the entry while fn runs, so run a copy.
      std::function<void()> fn = e->fn;
      fn();
      fn = nullptr;
      e.reset();
      lock.lock();
      if (idle_ >= kMaxIdleThreads) {
        --threads_;
        return;
      }
      ++idle_;
    }
  }

  std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::pair<SteadyTime, uint64_t>, std::shared_ptr<Entry>> queue_;
  uint64_t next_seq_ = 0;
  int threads_ = 0;
  int idle_ = 0;
};

class RealTimer final : public Timer {
 public:
  explicit RealTimer(std::shared_ptr<TimerQueue::Entry> e) : entry_(std::move(e)) {}
  ~RealTimer() override { TimerQueue::Get().Stop(entry_); }
  bool Stop() override { return TimerQueue::Get().Stop(entry_); }
  bool Reset(Duration d) override { return TimerQueue::Get().Reset(entry_, d); }

 private:
  std::shared_ptr<TimerQueue::Entry> entry_;
};

class SystemClock final : public Clock {
 public:
  Time Now() override { return Time::FromSysTime(std::chrono::system_clock::now()); }
  SteadyTime SteadyNow() override { return std::chrono::steady_clock::now(); }
  bool Sleep(const Context& ctx, Duration d) override {
    if (ctx.Done()) return false;
    return !ctx.WaitFor(d);
  }
  std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> fn) override {
    auto e = std::make_shared<TimerQueue::Entry>();
    e->fn = std::move(fn);
    TimerQueue::Get().Arm(e, d);
    return std::make_unique<RealTimer>(std::move(e));
  }
};

}  // namespace

Clock& RealClock() {
  static SystemClock* clock = new SystemClock;
  return *clock;
}

}  // namespace orvane::base
