/*
 * Runs the UI message loop on a routed top-level window and turns close and help requests into
 * calls on the owning MainWindow. Closures posted from other threads are signalled by Wake and run
 * by DrainPosted after each dispatched message. They therefore never run inside a nested loop,
 * such as a message box's.
 */
#include "kivo/main_window.h"

#include <cstdio>
#include <string>

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "kivo/ui_thread.h"
#include "kivo/win32/window_class.h"

namespace orvane::kivo {
namespace {

constexpr UINT kWake = WM_APP + 2;

// The stall meter's name of a dispatched message: its number.
std::string MessageTaskName(UINT message) {
  // For example, message 15 is named "message 0x000F".
  char text[32];
  std::snprintf(text, sizeof text, "message 0x%04X", message);
  return text;
}

class Win32MainWindow final : public NativeMainWindow, public win32::MessageHandler {
 public:
  explicit Win32MainWindow(MainWindow* owner) : owner_(owner) {}

  base::Error Create(std::string_view title) {
    std::wstring wide = base::Utf8ToWide(title);
    auto hwnd = win32::CreateRoutedWindow(L"OrvaneKivoMainWindow", wide.c_str(), this);
    if (!hwnd) return hwnd.error();
    hwnd_.reset(*hwnd);
    return {};
  }

  NativeWindow Handle() const override { return hwnd_.get(); }

  base::Error SetVisible(bool visible) override {
    ::ShowWindow(hwnd_.get(), visible ? SW_SHOW : SW_HIDE);
    return {};
  }

  void Wake() override { ::PostMessageW(hwnd_.get(), kWake, 0, 0); }

  int RunLoop() override {
    MSG msg{};
    // Closures posted before the loop started have their wake message queued.
    for (;;) {
      BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      // GetMessageW returns 0 on WM_QUIT, whose wParam carries the code given to Exit.
      if (got == 0) return static_cast<int>(msg.wParam);
      if (got < 0) return -1;
      {
        // Times only translation and dispatch; the drain below falls outside this task.
        StallMeter::Task task(UiStallMeter(), MessageTaskName(msg.message));
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      owner_->DrainPosted();
    }
  }

  bool HandleMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) override {
    switch (msg) {
      case kWake:
        // Only wakes the loop; closures run after dispatch, in RunLoop, so a
        // message box's own loop dispatching this runs nothing.
        *result = 0;
        return true;
      case WM_HELP:
        *result = owner_->HandleHelpRequest() ? TRUE : FALSE;
        return true;
      case WM_CLOSE:
        // Returning without default processing keeps the window alive, and the owner decides
        // whether to close.
        owner_->HandleClose();
        *result = 0;
        return true;
      default:
        return false;
    }
  }

 private:
  MainWindow* owner_;
  base::win::UniqueHwnd hwnd_;
};

}  // namespace

base::Result<std::unique_ptr<NativeMainWindow>> CreateNativeMainWindow(MainWindow* owner, std::string_view title) {
  auto native = std::make_unique<Win32MainWindow>(owner);
  if (base::Error err = native->Create(title)) return base::Fail(err);
  return std::unique_ptr<NativeMainWindow>(std::move(native));
}

void Exit(int code) {
  // PostQuitMessage posts to the calling thread's queue, so this must run on the thread that runs
  // RunLoop.
  CheckUiThread();
  ::PostQuitMessage(code);
}

}  // namespace orvane::kivo
