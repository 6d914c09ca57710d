// Data shared between threads that can only be reached through its lock, in
// the spirit of a mutex that owns what it guards:
//
//   base::Guarded<cache> cache_;
//   { auto g = cache_.Lock(); g->entries.push_back(e); }   // locked here
//   auto copy = cache_.Lock()->entries;                     // copy, then unlocked
//
// A forgotten lock does not compile, and a reference that outlives the lock
// has to be written out on purpose. Hold a lock for copies and assignments,
// never across a blocking call.
//
// Nesting: when one guard may be taken while another is held, say so in the
// type. `Guarded<T, Outer>` is locked only with a `Locked<Outer's type>` in
// hand (`inner_.Lock(outerLock)`), so the order is checked where the lock is
// taken rather than in a comment.
#pragma once

#include <mutex>
#include <utility>

namespace orvane::base {

template <typename T, typename Outer = void>
class Guarded;

// Proof of a held lock and access to the guarded value; unlocks when it goes.
// Movable, not copyable.
template <typename T>
class Locked {
 public:
  Locked(Locked&&) noexcept = default;
  Locked& operator=(Locked&&) noexcept = default;
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  T* operator->() const { return value_; }
  T& operator*() const { return *value_; }

 private:
  template <typename, typename>
  friend class Guarded;
  Locked(std::unique_lock<std::mutex> lock, T* value) : lock_(std::move(lock)), value_(value) {}

  std::unique_lock<std::mutex> lock_;
  T* value_;
};

// A value of T that only a held lock reaches. Not copyable or movable (the
// lock's identity is the point).
template <typename T, typename Outer>
class Guarded {
 public:
  template <typename... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Blocks until the lock is free. With an outer guard declared, the caller
  // must show that it holds it.
  [[nodiscard]] Locked<T> Lock()
    requires std::is_void_v<Outer>
  {
    return Locked<T>(std::unique_lock<std::mutex>(mu_), &value_);
  }
  [[nodiscard]] Locked<T> Lock(const Locked<Outer>& /*held*/)
    requires(!std::is_void_v<Outer>)
  {
    return Locked<T>(std::unique_lock<std::mutex>(mu_), &value_);
  }

 private:
  std::mutex mu_;
  T value_;
};

}  // namespace orvane::base
