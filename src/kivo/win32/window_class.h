// Registers a window class once per process, with a window procedure that
// routes messages to the C++ object stored in GWLP_USERDATA.
#pragma once

#include "base/win/windows_lean.h"

#include "base/error.h"

namespace orvane::kivo::win32 {

// Handles one message for a window; returns true with *result set when it
// handled it. Called on the UI thread; must not throw (the router catches
// and treats a throw as not handled).
class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual bool HandleMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) = 0;
};

// A hidden top-level window of class `class_name` whose messages go to
// `handler` (which must outlive the window).
[[nodiscard]] base::Result<HWND> CreateRoutedWindow(const wchar_t* class_name, const wchar_t* title,
                                                    MessageHandler* handler);

// Registers `class_name` once per process with the shared window procedure
// above and class style 0 (later calls do nothing).
[[nodiscard]] base::Error RegisterRoutedClass(const wchar_t* class_name);

// A window of `class_name` (registered on first use) with the given styles;
// `parent` is the owner of a top-level window or the parent of a child.
[[nodiscard]] base::Result<HWND> CreateRoutedWindowEx(const wchar_t* class_name, const wchar_t* title, DWORD style,
                                                      DWORD ex_style, HWND parent, MessageHandler* handler);

}  // namespace orvane::kivo::win32
