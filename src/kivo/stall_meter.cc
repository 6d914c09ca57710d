#include "kivo/stall_meter.h"


namespace orvane::kivo {
namespace {

using Clock = std::chrono::steady_clock;

// The task being timed on this thread, if any. A plain pointer on purpose:
// a thread_local with a destructor crashes at thread exit in the mingw
// runtime (seen under Wine with a message box on a worker thread), and the
// task object owns the name and start time anyway.
thread_local StallMeter::Task* t_running = nullptr;

std::string_view BaseName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string TaskName::Text() const {
  if (name_ && *name_) return name_;
  std::string text(BaseName(where_.file_name()));
  text += ':';
  text += std::to_string(where_.line());
  return text;
}

Stall StallMeter::Longest() const {
  std::lock_guard lock(mu_);
  return longest_;
}

void StallMeter::Reset() {
  std::lock_guard lock(mu_);
  longest_ = Stall{};
}

void StallMeter::SetObserver(Observer observer) {
  std::lock_guard lock(mu_);
  observer_ = std::move(observer);
}

void StallMeter::Record(std::string_view task, std::chrono::nanoseconds duration) {
  std::lock_guard lock(mu_);
  if (longest_.task.empty() || duration > longest_.duration) {
    longest_.task = std::string(task);
    longest_.duration = duration;
  }
  if (observer_) observer_(task, duration);
}

StallMeter::Task::Task(StallMeter& meter, std::string_view name) : meter_(meter) {
  if (t_running) return;
  name_ = std::string(name);
  start_ = Clock::now();
  timing_ = true;
  t_running = this;
}

StallMeter::Task::~Task() {
  if (!timing_ || t_running != this) return;
  meter_.Record(name_, Clock::now() - start_);
  t_running = nullptr;
}

StallMeter::Modal::Modal(StallMeter& meter) : meter_(meter) {
  if (!t_running) return;
  meter_.Record(t_running->name_, Clock::now() - t_running->start_);
  suspended_ = t_running;
  t_running = nullptr;
}

StallMeter::Modal::~Modal() {
  if (!suspended_) return;
  suspended_->start_ = Clock::now();
  t_running = suspended_;
}

StallMeter& UiStallMeter() {
  static StallMeter* meter = new StallMeter;  // lives for the process, like the UI thread
  return *meter;
}

}  // namespace orvane::kivo
