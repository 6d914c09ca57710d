// Coalescing of concurrent calls keyed by a value: while one call for a key
// runs, later callers for the same key share its result instead of starting
// their own (Go's singleflight).
//
// Threads: every member may be called from any thread. The function runs on
// the caller's thread (Do) or on a new thread (DoChan). A function that
// throws has its exception turned into an error value whose text is the
// exception's message; nothing is rethrown, so one failing lookup never takes
// the process down.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/detached_thread.h"
#include "base/error.h"

namespace orvane::singleflight {

template <typename V>
struct Result {
  base::Result<V> value;
  bool shared = false;
};

// The one-slot answer of DoChan. Wait may be called by one thread.
template <typename V>
class Pending {
 public:
  // Waits for the answer, or until ctx ends (nullopt; the call goes on).
  std::optional<Result<V>> Wait(const base::Context& ctx) {
    // Registered before taking the lock: an ended ctx runs the callback at
    // once on this thread, and the registration is dropped after unlocking.
    auto reg = ctx.OnDone([this] {
      std::lock_guard l(mu_);
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return answer_.has_value() || ctx.Done(); });
    if (answer_) return answer_;
    return std::nullopt;
  }

  void Deliver(Result<V> r) {
    std::lock_guard lock(mu_);
    answer_ = std::move(r);
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Result<V>> answer_;
};

template <typename K, typename V>
class Group : public std::enable_shared_from_this<Group<K, V>> {
 public:
  using Fn = std::function<base::Result<V>()>;

  static std::shared_ptr<Group> Make() { return std::shared_ptr<Group>(new Group()); }

  // Runs fn for key unless a call for key is running, in which case it waits
  // for that call's result (shared = true).
  Result<V> Do(const K& key, Fn fn) {
    std::unique_lock lock(mu_);
    if (auto it = calls_.find(key); it != calls_.end()) {
      std::shared_ptr<Call> c = it->second;
      c->dups++;
      c->cv.wait(lock, [&] { return c->done; });
      return {*c->value, true};
    }
    auto c = std::make_shared<Call>();
    calls_[key] = c;
    lock.unlock();
    Finish(key, c, Run(fn));
    return {*c->value, c->dups > 0};
  }

  // Like Do, but runs fn on a new thread and returns at once; the answer
  // arrives in the returned slot. The call keeps this group alive.
  std::shared_ptr<Pending<V>> DoChan(const K& key, Fn fn) {
    auto slot = std::make_shared<Pending<V>>();
    std::unique_lock lock(mu_);
    if (auto it = calls_.find(key); it != calls_.end()) {
      it->second->dups++;
      it->second->slots.push_back(slot);
      return slot;
    }
    auto c = std::make_shared<Call>();
    c->slots.push_back(slot);
    calls_[key] = c;
    lock.unlock();
    base::StartDetachedThread([self = this->shared_from_this(), key, c, fn = std::move(fn)] {
      self->Finish(key, c, Run(fn));
    });
    return slot;
  }

  // Makes the next call for key start afresh instead of joining the running one.
  void Forget(const K& key) {
    std::lock_guard lock(mu_);
    calls_.erase(key);
  }

 private:
  struct Call {
    std::condition_variable cv;
    bool done = false;
    std::optional<base::Result<V>> value;
    int dups = 0;
    std::vector<std::shared_ptr<Pending<V>>> slots;
  };

  Group() = default;

  static base::Result<V> Run(const Fn& fn) {
    try {
      return fn();
    } catch (const std::exception& e) {
      return base::Fail(base::Error(e.what()));
    } catch (...) {
      return base::Fail(base::Error("unknown exception"));
    }
  }

  void Finish(const K& key, const std::shared_ptr<Call>& c, base::Result<V> v) {
    std::vector<std::shared_ptr<Pending<V>>> slots;
    {
      std::lock_guard lock(mu_);
      c->value = std::move(v);
      c->done = true;
      if (auto it = calls_.find(key); it != calls_.end() && it->second == c) calls_.erase(it);
      slots = c->slots;
      c->cv.notify_all();
    }
    bool shared = slots.size() > 1 || c->dups > 0;
    for (auto& s : slots) s->Deliver({*c->value, shared});
  }

  std::mutex mu_;
  std::map<K, std::shared_ptr<Call>> calls_;
};

}  // namespace orvane::singleflight
