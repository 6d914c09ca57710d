#include "base/context.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::base {

// One OnDone callback. Its own lock guards its life cycle so that the context
// never holds a lock while a callback runs (callbacks cancel other contexts).
struct OnDoneRegistration::Node {
  enum class Phase { kPending, kRunning, kFinished, kRemoved };

  std::mutex mu;
  std::condition_variable finished;
  Phase phase = Phase::kPending;
  std::thread::id runner;
  std::function<void()> fn;
  // The context this is registered with (kept alive by the registration), and
  // the key under which it is listed there.
  std::shared_ptr<Context::State> owner;
  uint64_t id = 0;
};

// Lock order: State::mu and Node::mu are never held together.
struct Context::State {
  std::mutex mu;
  std::condition_variable ended;
  std::atomic<bool> done{false};
  Error err;  // written once under mu before `done` is published
  std::optional<std::chrono::steady_clock::time_point> deadline;

  uint64_t next_id = 1;
  std::map<uint64_t, std::shared_ptr<OnDoneRegistration::Node>> callbacks;

  std::shared_ptr<State> parent;     // keeps the parent's deadline timer alive
  OnDoneRegistration parent_link;    // our entry in the parent's callbacks
  std::unique_ptr<Timer> timer;      // the deadline timer, when we own one

  // Ends the context with err (first call wins), runs the callbacks on this
  // thread and releases the timer and the parent link.
  void End(const Error& e);

  using Node = OnDoneRegistration::Node;
  // Runs a listed callback unless it was removed first; wakes a Reset waiting
  // on another thread once it has finished.
  static void RunNode(const std::shared_ptr<Node>& node);
};

void Context::State::RunNode(const std::shared_ptr<Node>& node) {
  std::function<void()> fn;
  {
    std::lock_guard lock(node->mu);
    if (node->phase != Node::Phase::kPending) return;
    node->phase = Node::Phase::kRunning;
    node->runner = std::this_thread::get_id();
    fn = std::move(node->fn);
    node->fn = nullptr;
  }
  fn();
  fn = nullptr;  // captured state is released before Reset may return
  std::shared_ptr<Context::State> owner;
  {
    std::lock_guard lock(node->mu);
    node->phase = Node::Phase::kFinished;
    owner = std::move(node->owner);
  }
  node->finished.notify_all();
}

void Context::State::End(const Error& e) {
  std::map<uint64_t, std::shared_ptr<OnDoneRegistration::Node>> to_run;
  std::unique_ptr<Timer> old_timer;
  OnDoneRegistration old_link;
  {
    std::lock_guard lock(mu);
    if (done.load(std::memory_order_relaxed)) return;
    err = e;
    done.store(true, std::memory_order_release);
    to_run.swap(callbacks);
    old_timer = std::move(timer);
    old_link = std::move(parent_link);
  }
  ended.notify_all();
  // Destroying the timer stops it; when End runs inside that timer's own
  // function the timer has already fired and this is harmless.
  old_timer.reset();
  for (auto& [id, node] : to_run) RunNode(node);
  // Unregisters from the parent; when the parent's callback is what ended us,
  // this is a Reset from inside that callback and returns at once.
  old_link.Reset();
}

// ---- OnDoneRegistration ---------------------------------------------------

OnDoneRegistration::OnDoneRegistration(OnDoneRegistration&& o) noexcept
    : node_(std::move(o.node_)) {}

OnDoneRegistration& OnDoneRegistration::operator=(OnDoneRegistration&& o) noexcept {
  if (this != &o) {
    Reset();
    node_ = std::move(o.node_);
  }
  return *this;
}

OnDoneRegistration::~OnDoneRegistration() { Reset(); }

void OnDoneRegistration::Reset() {
  std::shared_ptr<Node> node = std::move(node_);
  node_.reset();
  if (!node) return;
  std::function<void()> dropped;
  std::shared_ptr<Context::State> owner;
  {
    std::unique_lock lock(node->mu);
    switch (node->phase) {
      case Node::Phase::kPending:
        node->phase = Node::Phase::kRemoved;
        dropped = std::move(node->fn);
        owner = std::move(node->owner);
        break;
      case Node::Phase::kRunning:
        // From inside the callback: waiting would deadlock, and the callback
        // cannot run again, so the promise already holds.
        if (node->runner == std::this_thread::get_id()) return;
        node->finished.wait(lock, [&] { return node->phase == Node::Phase::kFinished; });
        return;
      case Node::Phase::kFinished:
      case Node::Phase::kRemoved:
        return;
    }
  }
  if (owner) {
    std::shared_ptr<Node> listed;  // destroyed after the context's lock is released
    std::lock_guard lock(owner->mu);
    auto it = owner->callbacks.find(node->id);
    if (it != owner->callbacks.end()) {
      listed = std::move(it->second);
      owner->callbacks.erase(it);
    }
  }
}

// ---- CancelFunc -------------------------------------------------------------

void CancelFunc::operator()() const {
  if (fn_) fn_();
}

// ---- Context ----------------------------------------------------------------

Context Context::Background() { return Context(nullptr); }

std::pair<Context, CancelFunc> Context::WithCancel(const Context& parent) {
  auto state = std::make_shared<State>();
  state->parent = parent.state_;
  if (parent.state_) {
    state->deadline = parent.Deadline();
    std::weak_ptr<State> weak = state;
    // The callback runs only inside the parent's End, so the parent is alive
    // and its err is final; holding it strongly would make a cycle. The child
    // is held weakly: a dropped child must not be kept alive by its parent.
    const State* p = parent.state_.get();
    OnDoneRegistration link = parent.OnDone([weak, p] {
      if (auto child = weak.lock()) child->End(p->err);
    });
    std::lock_guard lock(state->mu);
    if (!state->done.load(std::memory_order_relaxed)) state->parent_link = std::move(link);
  }
  std::weak_ptr<State> weak = state;
  CancelFunc cancel([weak] {
    if (auto s = weak.lock()) s->End(CanceledError());
  });
  return {Context(std::move(state)), std::move(cancel)};
}

std::pair<Context, CancelFunc> Context::WithTimeout(const Context& parent, Duration d,
                                                    Clock& clock) {
  return WithDeadline(parent, clock.SteadyNow() + d, clock);
}

std::pair<Context, CancelFunc> Context::WithDeadline(
    const Context& parent, std::chrono::steady_clock::time_point deadline, Clock& clock) {
  auto parent_deadline = parent.Deadline();
  if (parent_deadline && *parent_deadline <= deadline) return WithCancel(parent);
  auto [ctx, cancel] = WithCancel(parent);
  const std::shared_ptr<State>& state = ctx.state_;
  {
    std::lock_guard lock(state->mu);
    state->deadline = deadline;
  }
  Duration left = deadline - clock.SteadyNow();
  if (left <= Duration::zero()) {
    state->End(DeadlineExceededError());
    return {std::move(ctx), std::move(cancel)};
  }
  std::weak_ptr<State> weak = state;
  std::unique_ptr<Timer> timer = clock.AfterFunc(left, [weak] {
    if (auto s = weak.lock()) s->End(DeadlineExceededError());
  });
  {
    std::lock_guard lock(state->mu);
    if (!state->done.load(std::memory_order_relaxed)) {
      state->timer = std::move(timer);
    }
  }
  // A timer not kept (the context already ended) is stopped as it is destroyed here.
  return {std::move(ctx), std::move(cancel)};
}

bool Context::Done() const {
  return state_ && state_->done.load(std::memory_order_acquire);
}

void Context::Wait() const {
  if (!state_) {
    // Background never ends: block for good, as receiving from a nil channel does.
    std::mutex mu;
    std::condition_variable never;
    std::unique_lock lock(mu);
    never.wait(lock, [] { return false; });
    return;
  }
  std::unique_lock lock(state_->mu);
  state_->ended.wait(lock, [&] { return state_->done.load(std::memory_order_relaxed); });
}

bool Context::WaitFor(Duration d) const {
  if (!state_) {
    if (d > Duration::zero()) std::this_thread::sleep_for(d);
    return false;
  }
  if (d <= Duration::zero()) return Done();
  std::unique_lock lock(state_->mu);
  return state_->ended.wait_for(lock, d,
                                [&] { return state_->done.load(std::memory_order_relaxed); });
}

Error Context::Err() const {
  if (!state_ || !state_->done.load(std::memory_order_acquire)) return Error();
  return state_->err;
}

std::optional<std::chrono::steady_clock::time_point> Context::Deadline() const {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

OnDoneRegistration Context::OnDone(std::function<void()> fn) const {
  OnDoneRegistration reg;
  if (!state_ || !fn) return reg;
  auto node = std::make_shared<OnDoneRegistration::Node>();
  node->fn = std::move(fn);
  {
    std::lock_guard lock(state_->mu);
    if (!state_->done.load(std::memory_order_relaxed)) {
      node->owner = state_;
      node->id = state_->next_id++;
      state_->callbacks.emplace(node->id, node);
      reg.node_ = std::move(node);
      return reg;
    }
  }
  // Already ended: run at once on this thread.
  std::function<void()> now = std::move(node->fn);
  now();
  return reg;
}

}  // namespace orvane::base
