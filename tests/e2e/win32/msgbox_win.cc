/*
 * Finds and answers message boxes of another process. WaitForMessageBox polls that process's
 * "#32770" windows until one has the message text control 0xFFFF. It then reads the title, text
 * and visible buttons through Read. PressMessageBoxButton posts BM_CLICK to a button of that box
 * and polls until the box is destroyed or hidden.
 */
#include "msgbox.h"

#include <optional>

#include "base/format.h"
#include "window_find.h"

namespace orvane::e2e::win32 {
namespace {

constexpr int kMessageTextId = 0xFFFF;

BOOL CALLBACK CollectChild(HWND child, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
  return TRUE;
}

MessageBoxInfo Read(HWND dlg, HWND text) {
  MessageBoxInfo box;
  box.window = dlg;
  box.title = WindowTextOf(dlg);
  box.text = WindowTextOf(text);
  std::vector<HWND> children;
  ::EnumChildWindows(dlg, CollectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND c : children) {
    // Hidden buttons are left out, and buttons are listed in the order EnumChildWindows gives
    // them.
    if (ClassNameOf(c) == "Button" && ::IsWindowVisible(c)) {
      box.buttons.push_back({::GetDlgCtrlID(c), WindowTextOf(c)});
    }
  }
  return box;
}

}  // namespace

base::Result<MessageBoxInfo> WaitForMessageBox(DWORD pid, std::chrono::milliseconds timeout) {
  std::optional<MessageBoxInfo> found;
  auto waited = PollUntil(timeout, base::Sprintf("a message box of process %d", static_cast<int>(pid)), [&] {
    // The first dialog that has the text control wins, and the others are ignored.
    for (HWND dlg : FindWindowsOf(pid, L"#32770", true)) {
      if (HWND text = ::GetDlgItem(dlg, kMessageTextId)) {
        found = Read(dlg, text);
        return true;
      }
    }
    return false;
  });
  // `found` is set exactly when the predicate returns true, so dereferencing it after a successful
  // wait is valid.
  if (!waited) return base::Fail(TimedOut(waited));
  return *found;
}

base::Error PressMessageBoxButton(const MessageBoxInfo& box, int id, std::chrono::milliseconds timeout) {
  HWND button = ::GetDlgItem(box.window, id);
  if (!button) {
    return base::Error(base::Sprintf("e2e: the message box %q has no button %d", box.title, id), base::ErrorKind::kNotExist);
  }
  // Posted: the box's owner may run code (and more boxes) before it returns.
  ::PostMessageW(button, BM_CLICK, 0, 0);
  auto closed = PollUntil(timeout, base::Sprintf("the message box %q to close after button %d", box.title, id),
                          [&] { return !::IsWindow(box.window) || !::IsWindowVisible(box.window); });
  return closed ? base::Error() : TimedOut(closed);
}

}  // namespace orvane::e2e::win32
