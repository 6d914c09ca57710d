// Background tasks of the application: each runs on a thread of its own that
// ends by itself; Wait blocks until every started task has ended. Unlike a
// list of joinable threads it keeps nothing per finished task, so a long run
// with many short tasks holds no thread handles. Any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane::ui {

class taskGroup {
 public:
  ~taskGroup() { Wait(); }

  void Go(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      ++running_;
    }
    std::thread([this, fn = std::move(fn)]() mutable {
      fn();
      fn = nullptr;  // its captures go before the group may
      std::lock_guard lock(mu_);
      if (--running_ == 0) cv_.notify_all();
    }).detach();
  }

  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int running_ = 0;
};

}  // namespace orvane::ui
