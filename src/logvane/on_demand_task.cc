#include "logvane/on_demand_task.h"

#include <utility>

namespace orvane::logvane {

void OnDemandTask::Wake() {
  std::lock_guard lock(mu_);
  if (ended_) return;
  if (running_) {
    woken_ = true;
    return;
  }
  running_ = true;
  woken_ = false;
  // The parked thread may still be on its way out: the new one joins it
  // before running the body, with no lock held.
  thread_ = std::thread([this, before = std::move(thread_)]() mutable {
    if (before.joinable()) before.join();
    body_();
  });
}

bool OnDemandTask::TakeWakeOrPark() {
  std::lock_guard lock(mu_);
  if (woken_) {
    woken_ = false;
    return true;
  }
  running_ = false;
  return false;
}

std::thread OnDemandTask::End() {
  std::lock_guard lock(mu_);
  ended_ = true;
  return std::move(thread_);
}

}  // namespace orvane::logvane
