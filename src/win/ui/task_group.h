// Background tasks of the application: each runs on a thread of its own that
// ends by itself; Wait blocks until every started task has ended. Unlike a
// list of joinable threads it keeps nothing per finished task, so a long run
// with many short tasks holds no thread handles. Any thread.
//
// At exit the wait is bounded (WaitUntil): a task that has not ended by then
// is abandoned, not joined. The group's own bookkeeping is shared with its
// tasks, so the group may go away before them; what a task itself uses must
// stay valid for as long as it runs (its captures, or an owner that is then
// never freed).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/detached_thread.h"

namespace orvane::ui {

class taskGroup {
 public:
  void Go(std::function<void()> fn) {
    {
      std::lock_guard lock(s_->mu);
      ++s_->running;
    }
    base::StartDetachedThread([s = s_, fn = std::move(fn)]() mutable {
      fn();
      fn = nullptr;  // its captures go before the group's count says so
      std::lock_guard lock(s->mu);
      if (--s->running == 0) s->cv.notify_all();
    });
  }

  void Wait() {
    std::unique_lock lock(s_->mu);
    s_->cv.wait(lock, [&] { return s_->running == 0; });
  }

  // Waits until every task has ended or `deadline` passes; true when none runs.
  [[nodiscard]] bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(s_->mu);
    return s_->cv.wait_until(lock, deadline, [&] { return s_->running == 0; });
  }

  // How many tasks have not ended yet.
  int Running() {
    std::lock_guard lock(s_->mu);
    return s_->running;
  }

 private:
  struct shared {
    std::mutex mu;
    std::condition_variable cv;
    int running = 0;
  };
  std::shared_ptr<shared> s_ = std::make_shared<shared>();
};

}  // namespace orvane::ui
