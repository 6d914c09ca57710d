/*
 * Imitates the system's top-level window list for plain windows in the headless build. A
 * process-wide table, guarded by its mutex, keeps each window's class name in newest-first order
 * and the thread that made it. HeadlessPlainWindow adds both entries when built and removes them
 * when destroyed. FindTopLevelWindow returns the newest match. SendWindowMessage calls the
 * window's WndProc directly on the UI thread or the window's own thread, and otherwise posts it to
 * the Desktop loop and blocks for the result.
 */
#include "kivo/plain_window.h"

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kivo/headless/desktop.h"

namespace orvane::kivo {
namespace {

// The stand-in's window list: class names of live plain windows, newest
// first, as FindWindow walks the z-order from the top.
struct WindowTable {
  std::mutex mu;
  std::vector<std::pair<std::string, PlainWindow*>> windows;
  std::map<PlainWindow*, std::thread::id> threads;  // the thread that made each window
};

WindowTable& Table() {
  // Never destroyed, so lookups made during static destruction still find a live table.
  static auto* t = new WindowTable;  // plays the system's window list
  return *t;
}

bool OnWindowThread(PlainWindow* w) {
  auto& t = Table();
  std::lock_guard lock(t.mu);
  auto it = t.threads.find(w);
  // A window missing from the table belongs to no thread.
  return it != t.threads.end() && it->second == std::this_thread::get_id();
}

bool Alive(PlainWindow* w) {
  auto& t = Table();
  std::lock_guard lock(t.mu);
  for (auto& [cls, win] : t.windows) {
    if (win == w) return true;
  }
  return false;
}

class HeadlessPlainWindow final : public NativePlainWindow {
 public:
  HeadlessPlainWindow(PlainWindow* owner, std::string cls) : owner_(owner) {
    auto& t = Table();
    std::lock_guard lock(t.mu);
    // Inserted at the front so the newest window of a class is found first.
    t.windows.insert(t.windows.begin(), {std::move(cls), owner_});
    t.threads[owner_] = std::this_thread::get_id();
  }
  ~HeadlessPlainWindow() override {
    auto& t = Table();
    std::lock_guard lock(t.mu);
    std::erase_if(t.windows, [&](const auto& e) { return e.second == owner_; });
    t.threads.erase(owner_);
  }
  // The handle is the PlainWindow pointer itself, which SendWindowMessage casts back.
  NativeWindow Handle() const override { return owner_; }

 private:
  PlainWindow* owner_;
};

}  // namespace

// The headless default procedure answers 0 to every message.
intptr_t PlainWindow::DefaultWndProc(uint32_t, uintptr_t, intptr_t) { return 0; }

base::Result<std::unique_ptr<NativePlainWindow>> CreateNativePlainWindow(PlainWindow* window,
                                                                        std::string_view class_name, NativeWindow) {
  return std::unique_ptr<NativePlainWindow>(std::make_unique<HeadlessPlainWindow>(window, std::string(class_name)));
}

NativeWindow FindTopLevelWindow(std::string_view class_name) {
  auto& t = Table();
  std::lock_guard lock(t.mu);
  for (auto& [cls, win] : t.windows) {
    if (cls == class_name) return win;
  }
  return nullptr;
}

intptr_t SendWindowMessage(NativeWindow window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  auto* target = static_cast<PlainWindow*>(window);
  headless::Desktop& d = headless::Desktop::Get();
  // Liveness is checked at delivery rather than at send time, so a window destroyed while the
  // message waits gets no call and the sender gets 0.
  auto deliver = [=]() -> intptr_t { return Alive(target) ? target->WndProc(msg, wparam, lparam) : 0; };
  // On these threads the message runs at once; posting and waiting from the UI thread would block
  // the loop that has to run it.
  if (d.IsUiThread() || OnWindowThread(target)) return deliver();
  // Handled on the UI thread, as the system delivers a sent message there.
  auto done = std::make_shared<std::promise<intptr_t>>();
  auto answer = done->get_future();
  // The promise is shared so it outlives this frame's locals until the posted message has set it.
  d.Post([done, deliver] { done->set_value(deliver()); });
  d.Notify();
  // Blocks until the UI loop has run the message.
  return answer.get();
}

}  // namespace orvane::kivo
