// The stall meter: how long the UI thread spent in one posted task or one
// dispatched message, and the longest such stretch with its task's name. A
// frame is 16 ms; a task longer than that is a visible stall (a menu that
// does not open, an icon that does not change). Benchmarks and tests read it.
//
// The loops time their own work: the main window's loop times each message
// it dispatches and each closure it runs (named at Synchronize, or by the
// place that posted it). A nested modal loop (a popup menu being tracked, a
// message box) is not work: the UI thread answers messages meanwhile, so a
// task's stretch ends where a modal loop begins and a new stretch of the same
// task begins where it ends; what the modal loop dispatches is timed as tasks
// of their own.
//
// One UI thread per process, hence one meter per process (UiStallMeter).
// Timing is per thread; the record and the observer are under the meter's lock.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>

namespace orvane::kivo {

// The name of a posted task. A string literal names it; the default names it
// by the place that posted it ("app.cc:207").
class TaskName {
 public:
  // NOLINTNEXTLINE(google-explicit-constructor): literals convert at Synchronize.
  TaskName(const char* name = nullptr, std::source_location where = std::source_location::current())
      : name_(name), where_(where) {}
  std::string Text() const;

 private:
  const char* name_;
  std::source_location where_;
};

struct Stall {
  std::string task;                    // empty while nothing was timed
  std::chrono::nanoseconds duration{};
};

class StallMeter {
 public:
  using Observer = std::function<void(std::string_view task, std::chrono::nanoseconds duration)>;

  // The longest stretch since the start or the last Reset. Any thread.
  Stall Longest() const;
  void Reset();
  // Called with every timed stretch, on the thread that ran it, under the
  // meter's lock (keep it short). Null removes it. For benchmarks.
  void SetObserver(Observer observer);

  // Times one task on the calling thread from construction to destruction.
  // Inside a task already being timed it does nothing (the outer one counts
  // the time); inside a modal loop it times itself.
  class Task {
   public:
    Task(StallMeter& meter, std::string_view name);
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

   private:
    friend class StallMeter;
    StallMeter& meter_;
    bool timing_ = false;
    std::string name_;
    std::chrono::steady_clock::time_point start_;
  };

  // Marks a nested modal loop on the calling thread: the running task's
  // stretch ends here and resumes when the scope ends.
  class Modal {
   public:
    explicit Modal(StallMeter& meter);
    ~Modal();
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;

   private:
    StallMeter& meter_;
    Task* suspended_ = nullptr;
  };

 private:
  void Record(std::string_view task, std::chrono::nanoseconds duration);

  mutable std::mutex mu_;
  Stall longest_;
  Observer observer_;
};

// The process's meter (the UI thread's).
StallMeter& UiStallMeter();

}  // namespace orvane::kivo
