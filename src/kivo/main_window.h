// The hidden main window: it owns the application's message boxes, runs the
// message loop and carries the queue of closures posted with Synchronize.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "kivo/canvas.h"
#include "kivo/event.h"
#include "kivo/stall_meter.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

class MainWindow;

// The native side, implemented by each backend.
class NativeMainWindow {
 public:
  virtual ~NativeMainWindow() = default;
  virtual NativeWindow Handle() const = 0;
  [[nodiscard]] virtual base::Error SetVisible(bool visible) = 0;
  // Makes the loop dispatch one (empty) message soon. Any thread.
  virtual void Wake() = 0;
  // Runs the thread's message loop until Exit; after each dispatched message
  // calls the owner's DrainPosted.
  virtual int RunLoop() = 0;
};

[[nodiscard]] base::Result<std::unique_ptr<NativeMainWindow>> CreateNativeMainWindow(MainWindow* owner,
                                                                                    std::string_view title);

class MainWindow {
 public:
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  NativeWindow Handle() const;
  [[nodiscard]] base::Error SetVisible(bool visible);

  // Any thread. Closures run on the UI thread in posting order, from the
  // main message loop after it dispatches the next message; never inside a
  // message box's or menu's own loop. Posts after Dispose are dropped.
  // `name` names the task for the stall meter (default: the posting place).
  void Synchronize(std::function<void()> closure, TaskName name = TaskName());

  // Runs the message loop until Exit(code) on this thread; gives the code.
  // UI thread.
  int Run();

  // The handler for Help requests of message boxes this window owns; it
  // returns true when it handled the request. Replaces an earlier one.
  void SetHelpHandler(std::function<bool()> handler);
  // The window is asked to close (the user or the system). When no handler
  // is attached the loop ends with code 0.
  Event<>& Closing() {
    CheckUiThread();
    return closing_;
  }

  // Destroys the native window; later posts are dropped. UI thread.
  void Dispose();

  // Called by the backend (UI thread). Each closure is one task of the
  // stall meter.
  void DrainPosted();
  bool HandleHelpRequest();
  void HandleClose();
  // True when closures wait to run (any thread).
  bool HasPosted();

 private:
  friend base::Result<std::shared_ptr<MainWindow>> NewMainWindow(std::string_view title);
  MainWindow() = default;

  std::unique_ptr<NativeMainWindow> native_;
  struct Posted {
    std::function<void()> fn;
    std::string name;
  };
  std::mutex mu_;  // guards posted_ and accepting_
  std::deque<Posted> posted_;
  bool accepting_ = true;
  std::function<bool()> help_handler_;
  Event<> closing_;
};

using MainWindowPtr = std::shared_ptr<MainWindow>;

// Creates the main window with `title` (hidden). UI thread: the calling
// thread becomes the UI thread.
[[nodiscard]] base::Result<MainWindowPtr> NewMainWindow(std::string_view title);

// Ends the running message loop of the calling (UI) thread with `code`.
void Exit(int code);

}  // namespace orvane::kivo
