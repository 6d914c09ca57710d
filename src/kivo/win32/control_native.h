// Win32 natives of the dialog controls: what the windows that hold controls
// (dialogs, scroll views) call when a child control reports a click or asks
// to be drawn.
#pragma once

#include <functional>
#include <string>

#include "base/win/windows_lean.h"
#include "kivo/key_event.h"

#include <commctrl.h>

namespace orvane::kivo::win32 {

// Routes WM_COMMAND (button clicks) and WM_DRAWITEM from a child control to
// the control's native. True when the message was one of those and was
// handled, with *result set.
bool RouteChildMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);

// What a child control hears of the notifications its parent receives for
// it (WM_COMMAND codes, WM_NOTIFY). Registered per control window.
class ChildNotifications {
 public:
  virtual ~ChildNotifications() = default;
  virtual bool OnCommand(WORD code) = 0;
  virtual bool OnNotify(NMHDR* header, LRESULT* result) = 0;
};
// `handler` (null: none) receives `child`'s notifications; it must stay
// registered no longer than it lives.
void SetChildNotifications(HWND child, ChildNotifications* handler);

// Replaces a control's window procedure with one that offers each message
// to a hook first; undone on destruction (before the window goes).
class ControlSubclass {
 public:
  // True with *result set when the hook handled the message.
  using Hook = std::function<bool(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result)>;
  ControlSubclass() = default;
  ~ControlSubclass();
  ControlSubclass(const ControlSubclass&) = delete;
  ControlSubclass& operator=(const ControlSubclass&) = delete;

  void Attach(HWND hwnd, Hook hook);
  // The control's own procedure.
  LRESULT CallOriginal(UINT msg, WPARAM wparam, LPARAM lparam) const;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept;
  HWND hwnd_ = nullptr;
  WNDPROC original_ = nullptr;
  Hook hook_;
};

// The key event of a WM_KEYDOWN, with the modifier keys held now.
struct KeyDownInfo {
  int vk;
  bool ctrl;
  bool shift;
};
KeyDownInfo KeyDownFrom(WPARAM wparam);

// A control's WM_KEYDOWN: offered to `on_key` (may be empty) first, then Tab
// moves the focus to the next tab stop, since no dialog manager runs in this
// message loop. True when the key was used; the caller then swallows the
// WM_CHAR that the key makes (Enter, Esc, Tab, Ctrl+C ...).
bool HandleKeyDown(HWND hwnd, WPARAM wparam, const std::function<bool(const KeyEvent&)>& on_key);

// Gives `name` to screen readers as `hwnd`'s accessible name (best effort:
// nothing happens where the accessibility service is missing). Cleared
// with ClearAccessibleName before the window goes.
void SetAccessibleName(HWND hwnd, const std::wstring& name);
void ClearAccessibleName(HWND hwnd);

// The dialog font for `dpi` (the system's message font scaled); the caller
// owns it.
HFONT CreateMessageFont(int dpi);

}  // namespace orvane::kivo::win32
