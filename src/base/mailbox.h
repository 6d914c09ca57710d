// The one way values pass between tasks: a mailbox that putters fill and
// takers empty, with a fixed capacity.
//
//   base::Mailbox<Notify> notes(0);          // hand-over
//   reader:  if (notes.Put(ctx, n)) return;  // back once the loop has n
//   loop:    auto n = notes.Take(ctx);       // an error once ctx ends or notes closes
//
// Who blocks:
// - Capacity 0 (hand-over): Put places its value and waits until a Take has
//   received it; it returns success only then. TryPut succeeds only when a
//   Take is already waiting with no value promised to it, and then that
//   Take gets the value.
// - Capacity n > 0 (room for n; 1 is "room for one"): Put waits only while
//   the mailbox is full and returns once the value is inside. TryPut puts
//   when there is room and reports whether it did.
// - Take waits while the mailbox holds no value. TryTake never waits; with
//   capacity 0 it receives the value of a Put that is waiting.
//
// Ending a wait: Put and Take give up when their Context ends, with its
// error, or when the mailbox is closed. A wait is only that: an operation
// that can complete at once completes even if its Context has already
// ended, and a value that is there is taken before an end is reported.
//
// Closing: Close wakes every waiting Put and Take. Later Puts and TryPuts
// fail. A Put that was waiting fails and its value is dropped, including a
// hand-over value no Take had received (after Close returns, no Take can
// receive it). Values already inside (placed by a Put that returned
// success, or by a TryPut) are still taken, in order; once none is left,
// Take fails with a kClosed error. Close is idempotent.
//
// Ordering: values come out in the order they went in. Which of several
// Puts waiting for room goes in first, and which of several waiting Takes
// receives a value, is not defined.
//
// Every member is safe to call from any thread. The mailbox must outlive
// every call on it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "base/context.h"
#include "base/error.h"

namespace orvane::base {

// The error of a Put or Take on a closed mailbox.
inline Error MailboxClosedError() { return Error("mailbox closed", ErrorKind::kClosed); }

template <typename T>
class Mailbox {
 public:
  explicit Mailbox(size_t capacity) : capacity_(capacity) {}
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // Blocks as the header says. Success: a Take has the value (capacity 0) or
  // the value is inside (capacity n). Otherwise the value is dropped and the
  // error is ctx.Err() or MailboxClosedError().
  [[nodiscard]] Error Put(const Context& ctx, T value) {
    // Registered before the lock: when ctx has already ended, the callback
    // runs here at once and needs the lock itself.
    OnDoneRegistration wake = WakeOnDone(ctx);
    std::unique_lock lock(mu_);
    if (closed_) return MailboxClosedError();
    if (capacity_ == 0) return HandOverLocked(lock, ctx, std::move(value));
    changed_.wait(lock, [&] { return closed_ || values_.size() < capacity_ || ctx.Done(); });
    if (closed_) return MailboxClosedError();
    if (values_.size() >= capacity_) return ctx.Err();
    values_.push_back(Entry{std::move(value), nullptr});
    changed_.notify_all();
    return {};
  }

  // Never blocks; true when the value went in (see the header).
  [[nodiscard]] bool TryPut(T value) {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    size_t room = capacity_ == 0 ? waitingTakers_ : capacity_;
    if (values_.size() >= room) return false;
    values_.push_back(Entry{std::move(value), nullptr});
    changed_.notify_all();
    return true;
  }

  // Blocks while there is no value. Fails with ctx.Err() when ctx ends first,
  // or with MailboxClosedError() once the mailbox is closed and empty.
  [[nodiscard]] Result<T> Take(const Context& ctx) {
    OnDoneRegistration wake = WakeOnDone(ctx);
    std::unique_lock lock(mu_);
    ++waitingTakers_;
    changed_.wait(lock, [&] { return !values_.empty() || closed_ || ctx.Done(); });
    --waitingTakers_;
    if (!values_.empty()) return TakeLocked();
    if (closed_) return Fail(MailboxClosedError());
    return Fail(ctx.Err());
  }

  // Never blocks: the first value, if there is one.
  [[nodiscard]] std::optional<T> TryTake() {
    std::lock_guard lock(mu_);
    if (values_.empty()) return std::nullopt;
    return TakeLocked();
  }

  // Wakes both sides; see the header. Any thread, any number of times.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    // A hand-over that no Take has received fails with its Put.
    std::erase_if(values_, [](const Entry& e) { return e.waiter != nullptr; });
    changed_.notify_all();
  }

 private:
  // A waiting capacity-0 Put: set once a Take has its value.
  struct HandOver {
    bool received = false;
  };
  struct Entry {
    T value;
    HandOver* waiter;  // null: nobody waits for this value
  };

  OnDoneRegistration WakeOnDone(const Context& ctx) {
    return ctx.OnDone([this] {
      std::lock_guard lock(mu_);
      changed_.notify_all();
    });
  }

  Error HandOverLocked(std::unique_lock<std::mutex>& lock, const Context& ctx, T value) {
    HandOver h;
    values_.push_back(Entry{std::move(value), &h});
    changed_.notify_all();
    changed_.wait(lock, [&] { return h.received || closed_ || ctx.Done(); });
    if (h.received) return {};
    // Still inside unless Close removed it.
    std::erase_if(values_, [&](const Entry& e) { return e.waiter == &h; });
    return closed_ ? MailboxClosedError() : ctx.Err();
  }

  T TakeLocked() {
    Entry e = std::move(values_.front());
    values_.pop_front();
    if (e.waiter != nullptr) e.waiter->received = true;
    changed_.notify_all();
    return std::move(e.value);
  }

  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Entry> values_;  // capacity 0: hand-overs and TryPut values
  size_t waitingTakers_ = 0;
  bool closed_ = false;
};

}  // namespace orvane::base
