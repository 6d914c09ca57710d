#include "kivo/plain_window.h"

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "kivo/win32/window_class.h"

namespace orvane::kivo {
namespace {

class Win32PlainWindow final : public NativePlainWindow, public win32::MessageHandler {
 public:
  explicit Win32PlainWindow(PlainWindow* owner) : owner_(owner) {}
  // The owner is going away: the messages of the window's destruction go
  // to the default handling.
  ~Win32PlainWindow() override { owner_ = nullptr; }

  base::Error Create(std::string_view class_name, HWND owner) {
    std::wstring cls = base::Utf8ToWide(class_name);
    // Registered once per process before the first window of the class.
    if (base::Error err = win32::RegisterRoutedClass(cls.c_str())) return err;
    // A hidden top-level window (owned, not a child and not message-only), so
    // that FindWindow finds it from other processes.
    auto hwnd = win32::CreateRoutedWindowEx(cls.c_str(), L"", WS_OVERLAPPEDWINDOW, 0, owner, this);
    if (!hwnd) return hwnd.error();
    hwnd_.reset(*hwnd);
    return {};
  }

  NativeWindow Handle() const override { return hwnd_.get(); }

  bool HandleMessage(HWND, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
    // While the window is being created or destroyed the object is not whole.
    if (!owner_ || !hwnd_ || msg == WM_NCDESTROY || msg == WM_DESTROY) return false;
    *result = owner_->WndProc(msg, wparam, lparam);
    return true;
  }

 private:
  PlainWindow* owner_;
  base::win::UniqueHwnd hwnd_;
};

}  // namespace

intptr_t PlainWindow::DefaultWndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  return ::DefWindowProcW(static_cast<HWND>(Handle()), msg, wparam, lparam);
}

base::Result<std::unique_ptr<NativePlainWindow>> CreateNativePlainWindow(PlainWindow* window,
                                                                        std::string_view class_name,
                                                                        NativeWindow owner) {
  auto native = std::make_unique<Win32PlainWindow>(window);
  if (base::Error err = native->Create(class_name, static_cast<HWND>(owner))) return base::Fail(err);
  return std::unique_ptr<NativePlainWindow>(std::move(native));
}

NativeWindow FindTopLevelWindow(std::string_view class_name) {
  return ::FindWindowW(base::Utf8ToWide(class_name).c_str(), nullptr);
}

intptr_t SendWindowMessage(NativeWindow window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  return ::SendMessageW(static_cast<HWND>(window), msg, wparam, lparam);
}

}  // namespace orvane::kivo
