/*
 * Enumerates top-level windows and keeps those of one process and class, optionally only the
 * visible ones; EnumWindows visits them in z-order, so results come topmost first. WaitForWindowOf
 * repeats that search through PollUntil until it finds one, and the other helpers read a window's
 * class, text and owning process.
 */
#include "window_find.h"

#include "base/format.h"
#include "base/utf.h"

namespace orvane::e2e::win32 {
namespace {

struct Search {
  DWORD pid;
  std::wstring_view class_name;
  bool visible_only;
  std::vector<HWND> found;
};

// Returning TRUE every time continues the enumeration, so every match is collected.
BOOL CALLBACK Visit(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  if (ProcessOf(hwnd) != s->pid) return TRUE;
  if (s->visible_only && !::IsWindowVisible(hwnd)) return TRUE;
  wchar_t cls[256] = {};
  int n = ::GetClassNameW(hwnd, cls, 256);
  // A failed GetClassNameW gives an empty name, which matches no nonempty class; names longer than
  // 255 characters are cut short and so do not match.
  if (std::wstring_view(cls, n > 0 ? n : 0) == s->class_name) s->found.push_back(hwnd);
  return TRUE;
}

}  // namespace

std::vector<HWND> FindWindowsOf(DWORD pid, std::wstring_view class_name, bool visible_only) {
  Search s{pid, class_name, visible_only, {}};
  ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

base::Result<HWND> WaitForWindowOf(DWORD pid, std::wstring_view class_name, bool visible_only,
                                   std::chrono::milliseconds timeout) {
  HWND found = nullptr;
  auto waited = PollUntil(timeout,
                          base::Sprintf("a %swindow of class %q in process %d", visible_only ? "visible " : "",
                                        base::WideToUtf8(class_name), static_cast<int>(pid)),
                          [&] {
                            auto all = FindWindowsOf(pid, class_name, visible_only);
                            // The poll stops as soon as any matching window exists, keeping the
                            // topmost one.
                            if (!all.empty()) found = all.front();
                            return found != nullptr;
                          });
  if (!waited) return base::Fail(TimedOut(waited));
  return found;
}

std::string ClassNameOf(HWND hwnd) {
  wchar_t cls[256] = {};
  int n = ::GetClassNameW(hwnd, cls, 256);
  return base::WideToUtf8(std::wstring_view(cls, n > 0 ? n : 0));
}

std::string WindowTextOf(HWND hwnd) {
  // WM_GETTEXT is marshalled across processes; GetWindowText alone would
  // read only the cached caption.
  LRESULT len = ::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  // The one extra element leaves room for the terminating NUL that WM_GETTEXT writes.
  std::wstring text(static_cast<size_t>(len > 0 ? len : 0) + 1, L'\0');
  LRESULT got = ::SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  // Trims the string to the characters actually copied, which can be fewer than the reported
  // length if the title changed in between.
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return base::WideToUtf8(text);
}

DWORD ProcessOf(HWND hwnd) {
  DWORD pid = 0;
  // If the window is already destroyed, the call fails and pid stays 0.
  if (hwnd) ::GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

}  // namespace orvane::e2e::win32
