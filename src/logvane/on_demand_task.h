// A long-lived task whose thread exists only while it has work. Instead of
// waiting for a wake-up, the task parks (its body returns); the next wake-up
// starts a new thread that runs the body again from the top. Each new thread
// first joins the one before it, so the body never runs twice at once and
// what it keeps between runs needs no lock of its own.
//
// Under Wine every thread keeps about 1 MiB resident, however small its
// stack: an idle task should not hold one.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace orvane::logvane {

class OnDemandTask {
 public:
  // Starts nothing yet.
  explicit OnDemandTask(std::function<void()> body) : body_(std::move(body)) {}
  // End() must have been called and its thread joined.
  ~OnDemandTask() = default;
  OnDemandTask(const OnDemandTask&) = delete;
  OnDemandTask& operator=(const OnDemandTask&) = delete;

  // A wake-up: starts a thread running the body when the task is parked;
  // a running task takes it at its next wait point (one is kept, like a
  // signal with room for one). Does nothing once End has been called. Any
  // thread, also the task's own.
  void Wake();
  // The task's wait point, on its thread: true when a wake-up was waiting
  // (it is taken: go on); false when there was none: the task is now parked
  // and its body must return without touching its state again.
  [[nodiscard]] bool TakeWakeOrPark();
  // No thread starts after this. Returns the latest thread, for the caller
  // to join outside its own locks (joining it joins every earlier one).
  [[nodiscard]] std::thread End();

 private:
  const std::function<void()> body_;
  std::mutex mu_;
  bool woken_ = false;   // a wake-up not yet taken
  bool running_ = false; // a thread runs the body and has not parked
  bool ended_ = false;
  std::thread thread_;   // the latest thread started
};

}  // namespace orvane::logvane
