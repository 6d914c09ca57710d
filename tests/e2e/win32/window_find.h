// Finding another process's top-level windows by class.
#pragma once

#include "base/win/windows_lean.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wait.h"

namespace orvane::e2e::win32 {

// The top-level windows of process `pid` whose class is `class_name`, in
// z-order (topmost first); with `visible_only`, only visible ones. Any thread.
std::vector<HWND> FindWindowsOf(DWORD pid, std::wstring_view class_name, bool visible_only);

// Waits until process `pid` has a window of `class_name` (visible ones only
// with `visible_only`) and gives the first in z-order. A Timeout error names
// the class and process.
[[nodiscard]] base::Result<HWND> WaitForWindowOf(DWORD pid, std::wstring_view class_name, bool visible_only,
                                                 std::chrono::milliseconds timeout = kDefaultTimeout);

// The window's class name and title (WM_GETTEXT, which reaches across
// processes), as UTF-8.
std::string ClassNameOf(HWND hwnd);
std::string WindowTextOf(HWND hwnd);

// The process that owns `hwnd` (0 for no window).
DWORD ProcessOf(HWND hwnd);

}  // namespace orvane::e2e::win32
