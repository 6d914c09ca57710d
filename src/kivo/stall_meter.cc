#include "kivo/stall_meter.h"

#include <optional>

namespace orvane::kivo {
namespace {

using Clock = std::chrono::steady_clock;

// The task being timed on this thread, if any.
struct Running {
  std::string task;
  Clock::time_point start;
};
thread_local std::optional<Running> t_running;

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
  t_running = Running{std::string(name), Clock::now()};
  timing_ = true;
}

StallMeter::Task::~Task() {
  if (!timing_ || !t_running) return;
  meter_.Record(t_running->task, Clock::now() - t_running->start);
  t_running.reset();
}

StallMeter::Modal::Modal(StallMeter& meter) : meter_(meter) {
  if (!t_running) return;
  meter_.Record(t_running->task, Clock::now() - t_running->start);
  task_ = std::move(t_running->task);
  t_running.reset();
  suspended_ = true;
}

StallMeter::Modal::~Modal() {
  if (!suspended_) return;
  t_running = Running{std::move(task_), Clock::now()};
}

StallMeter& UiStallMeter() {
  static StallMeter* meter = new StallMeter;  // lives for the process, like the UI thread
  return *meter;
}

}  // namespace orvane::kivo
