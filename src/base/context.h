// Cancellation and deadlines for every blocking call (Go's context.Context).
// A Context is a cheap, copyable handle; children end when their parent ends.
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

// Ends a context made by WithCancel/WithTimeout/WithDeadline. Copyable; calling
// it again does nothing.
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
  // The deadline is measured on `clock` (the real clock by default).
  static std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration d,
                                                    Clock& clock = RealClock());
  static std::pair<Context, CancelFunc> WithDeadline(const Context& parent,
                                                     std::chrono::steady_clock::time_point deadline,
                                                     Clock& clock = RealClock());

  // True once the context has ended.
  bool Done() const;
  // Blocks until the context ends.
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
  [[nodiscard]] OnDoneRegistration OnDone(std::function<void()> fn) const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace orvane::base
