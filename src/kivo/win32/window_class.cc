/*
 * Registers window classes once per process and creates windows whose messages reach a
 * MessageHandler object. Each creation function registers the class first, then passes the handler
 * as the creation parameter. The shared window procedure stores that pointer in GWLP_USERDATA at
 * WM_NCCREATE and offers every later message to it, falling back to DefWindowProcW when the
 * handler declines or throws.
 */
#include "kivo/win32/window_class.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "base/format.h"
#include "base/win/last_error.h"

namespace orvane::kivo::win32 {
namespace {

LRESULT CALLBACK RoutedWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept {
  // Before WM_NCCREATE the creation parameter is not yet stored, so messages sent earlier find no
  // pointer and go straight to the default procedure.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* handler = reinterpret_cast<MessageHandler*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (handler) {
    // An exception must not unwind through the system's message dispatch, so it is reported to
    // stderr and the message gets default handling.
    try {
      LRESULT result = 0;
      if (handler->HandleMessage(hwnd, msg, wparam, lparam, &result)) return result;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kivo: window procedure threw: %s\n", e.what());
    } catch (...) {
      std::fputs("kivo: window procedure threw\n", stderr);
    }
  }
  // Cleared after the handler has seen WM_NCDESTROY, so no later lookup reaches an object that may
  // already be gone.
  if (msg == WM_NCDESTROY) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

base::Error Register(const wchar_t* class_name) {
  static std::mutex mu;
  static std::set<std::wstring> registered;
  std::lock_guard lock(mu);
  // The set lives under the mutex, so concurrent first calls register only once; a name is added
  // only after success, so a failed registration is tried again on the next call.
  if (registered.contains(class_name)) return {};
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RoutedWndProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A class already registered in the process under this name by other code is accepted as it is.
  if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return base::Errorf("kivo: RegisterClassEx: %w", base::win::LastError());
  }
  registered.insert(class_name);
  return {};
}

}  // namespace

base::Result<HWND> CreateRoutedWindow(const wchar_t* class_name, const wchar_t* title, MessageHandler* handler) {
  if (base::Error err = Register(class_name)) return base::Fail(err);
  // Top-level (not message-only): only top-level windows receive the
  // shell's TaskbarCreated broadcast.
  HWND hwnd = ::CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, ::GetModuleHandleW(nullptr), handler);
  if (!hwnd) return base::Fail(base::Errorf("kivo: CreateWindowEx: %w", base::win::LastError()));
  return hwnd;
}

base::Error RegisterRoutedClass(const wchar_t* class_name) { return Register(class_name); }

base::Result<HWND> CreateRoutedWindowEx(const wchar_t* class_name, const wchar_t* title, DWORD style, DWORD ex_style,
                                        HWND parent, MessageHandler* handler) {
  if (base::Error err = Register(class_name)) return base::Fail(err);
  HWND hwnd = ::CreateWindowExW(ex_style, class_name, title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, parent, nullptr, ::GetModuleHandleW(nullptr), handler);
  if (!hwnd) return base::Fail(base::Errorf("kivo: CreateWindowEx: %w", base::win::LastError()));
  return hwnd;
}

}  // namespace orvane::kivo::win32
