/*
 * The main window queues closures from any thread under mu_ and runs them on the UI thread when
 * the backend's loop calls DrainPosted. Dispose stops the queue, takes the native window out under
 * the same lock and releases the UI-thread binding.
 */
#include "kivo/main_window.h"

#include "kivo/ui_thread.h"

namespace orvane::kivo {

base::Result<MainWindowPtr> NewMainWindow(std::string_view title) {
  CheckUiThread();
  MainWindowPtr mw(new MainWindow());
  auto native = CreateNativeMainWindow(mw.get(), title);
  if (!native) return base::Fail(native.error());
  mw->native_ = std::move(*native);
  // The thread becomes the UI thread only once the native window exists; a failed creation leaves
  // the binding unchanged.
  internal::SetUiThreadToCurrent();
  return mw;
}

MainWindow::~MainWindow() { Dispose(); }

NativeWindow MainWindow::Handle() const { return native_ ? native_->Handle() : nullptr; }

base::Error MainWindow::SetVisible(bool visible) {
  CheckUiThread();
  if (!native_) return base::Error("kivo: main window is disposed", base::ErrorKind::kClosed);
  return native_->SetVisible(visible);
}

void MainWindow::Synchronize(std::function<void()> closure, TaskName name) {
  // The task name is rendered outside the lock to keep the locked section short.
  std::string text = name.Text();
  {
    std::lock_guard lock(mu_);
    if (!accepting_) return;
    posted_.push_back(Posted{std::move(closure), std::move(text)});
    // Wake under the lock: Dispose cannot destroy the native window meanwhile.
    native_->Wake();
  }
}

bool MainWindow::HasPosted() {
  std::lock_guard lock(mu_);
  return !posted_.empty();
}

void MainWindow::DrainPosted() {
  CheckUiThread();
  std::deque<Posted> batch;
  {
    std::lock_guard lock(mu_);
    // The queue is swapped out, so closures run without the lock and those they post wait for the
    // next drain.
    batch.swap(posted_);
  }
  for (auto& p : batch) {
    if (!p.fn) continue;
    // Each closure is timed as its own stall-meter task.
    StallMeter::Task task(UiStallMeter(), p.name);
    p.fn();
  }
}

int MainWindow::Run() {
  CheckUiThread();
  if (!native_) return 0;
  return native_->RunLoop();
}

void MainWindow::SetHelpHandler(std::function<bool()> handler) {
  CheckUiThread();
  help_handler_ = std::move(handler);
}

bool MainWindow::HandleHelpRequest() {
  CheckUiThread();
  // No handler means the request is reported unhandled.
  return help_handler_ ? help_handler_() : false;
}

void MainWindow::HandleClose() {
  CheckUiThread();
  // With no subscriber the loop ends with 0; with one, subscribers decide whether to close.
  if (closing_.empty()) {
    Exit(0);
    return;
  }
  closing_.Publish();
}

void MainWindow::Dispose() {
  CheckUiThread();
  std::unique_ptr<NativeMainWindow> native;
  {
    std::lock_guard lock(mu_);
    accepting_ = false;
    posted_.clear();
    native = std::move(native_);
  }
  // Only the call that took a native window clears the binding; a repeated Dispose does nothing
  // here. The native window is destroyed when `native` leaves scope, after the lock is released.
  if (native) internal::ClearUiThreadIfCurrent();
}

}  // namespace orvane::kivo
