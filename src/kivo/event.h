// Events with handlers run in the order they were attached. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvane::kivo {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // Returns a handle for Detach.
  int Attach(Handler handler) { return Add(std::move(handler), false); }
  // The handler runs at most once and is then detached.
  int Once(Handler handler) { return Add(std::move(handler), true); }
  void Detach(int handle) {
    std::erase_if(entries_, [&](const Entry& e) { return e.handle == handle; });
  }
  bool empty() const { return entries_.empty(); }

  // Runs the handlers attached now, in attach order. Handlers may attach or
  // detach handlers; those changes apply from the next publication.
  void Publish(Args... args) {
    std::vector<Entry> snapshot = entries_;
    for (const Entry& e : snapshot) {
      if (e.once) Detach(e.handle);
      (*e.fn)(args...);
    }
  }

 private:
  struct Entry {
    int handle;
    bool once;
    std::shared_ptr<Handler> fn;
  };
  int Add(Handler handler, bool once) {
    int handle = ++last_handle_;
    entries_.push_back(Entry{handle, once, std::make_shared<Handler>(std::move(handler))});
    return handle;
  }
  std::vector<Entry> entries_;
  int last_handle_ = 0;
};

// An event whose handlers vote: Publish stops at the first handler that
// returns false and reports false; with no handlers it reports true.
class ProceedEvent {
 public:
  using Handler = std::function<bool()>;
  int Attach(Handler handler) {
    entries_.emplace_back(++last_handle_, std::make_shared<Handler>(std::move(handler)));
    return last_handle_;
  }
  void Detach(int handle) {
    std::erase_if(entries_, [&](const auto& e) { return e.first == handle; });
  }
  bool Publish() {
    auto snapshot = entries_;
    for (const auto& e : snapshot) {
      if (!(*e.second)()) return false;
    }
    return true;
  }

 private:
  std::vector<std::pair<int, std::shared_ptr<Handler>>> entries_;
  int last_handle_ = 0;
};

}  // namespace orvane::kivo
