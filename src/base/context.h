// Cancellation and deadlines for every blocking call (Go's context.Context).
// A Context is a cheap, copyable handle; children end when their parent ends.
// Every member is safe to call from any thread. A context made by WithCancel
// and friends lives while a handle, its CancelFunc, a child or an OnDone
// registration refers to it; a child canceled before its parent unregisters
// from the parent, so long-lived parents do not accumulate dead children.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"

namespace orvane::base {

class Context;

// Ends a context made by WithCancel/WithTimeout/WithDeadline with
// CanceledError() and releases its timer and its place in the parent. Copyable;
// calling it again, or after the context ended otherwise, does nothing.
class CancelFunc {
 public:
  CancelFunc() = default;
  void operator()() const;

 private:
  friend class Context;
  explicit CancelFunc(std::function<void()> fn) : fn_(std::move(fn)) {}
  std::function<void()> fn_;
};

// Unregisters an OnDone callback when destroyed (unless it already ran).
class OnDoneRegistration {
 public:
  OnDoneRegistration() = default;
  OnDoneRegistration(OnDoneRegistration&&) noexcept;
  OnDoneRegistration& operator=(OnDoneRegistration&&) noexcept;
  ~OnDoneRegistration();
  // Unregisters now; after it returns the callback is not running and will not run.
  // Called from inside the callback itself it returns at once (the callback
  // is then finishing on this thread and will not run again).
  void Reset();

 private:
  friend class Context;
  struct Node;
  std::shared_ptr<Node> node_;
};

class Context {
 public:
  // Never ends.
  static Context Background();

  static std::pair<Context, CancelFunc> WithCancel(const Context& parent);
  // The deadline is measured on `clock` (the real clock by default) and
  // enforced with clock.AfterFunc, so a FakeClock ends the context when a test
  // advances past it; the clock must outlive the context. A deadline at or
  // before clock.SteadyNow() ends the context at once; a parent deadline that
  // comes first is kept instead. The context then ends with
  // DeadlineExceededError().
  static std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration d,
                                                    Clock& clock = RealClock());
  static std::pair<Context, CancelFunc> WithDeadline(const Context& parent,
                                                     std::chrono::steady_clock::time_point deadline,
                                                     Clock& clock = RealClock());

  // True once the context has ended.
  bool Done() const;
  // Blocks until the context ends (forever for Background()).
  void Wait() const;
  // Blocks until the context ends or d passes (real time); true when it ended.
  bool WaitFor(Duration d) const;
  // Success while running; CanceledError() or DeadlineExceededError() after.
  Error Err() const;
  // The deadline, if any (the earliest along the chain).
  std::optional<std::chrono::steady_clock::time_point> Deadline() const;

  // Runs fn once when the context ends (at once, on this thread, when it
  // already has). fn runs on the thread that ends the context; it must not
  // block. Used to interrupt blocking I/O (close a socket, CancelIoEx).
  // On Background() fn never runs. A live registration keeps the context alive.
  [[nodiscard]] OnDoneRegistration OnDone(std::function<void()> fn) const;

 private:
  friend class OnDoneRegistration;
  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace orvane::base
