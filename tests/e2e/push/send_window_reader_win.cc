/*
 * Reads another process's send dialog and progress bar from outside, using window enumeration and
 * window messages. ReadSendWindow walks every descendant of the dialog once. It keeps group boxes
 * and owner-drawn buttons aside and then orders them by their screen position, while list box
 * items are read in place, in list order. FindDialog and ProgressPos are separate lookups. Click
 * only posts the message, so it returns before the target has handled the click.
 */
#include "e2e/push/send_window_reader.h"

#include <commctrl.h>

#include <algorithm>

#include "base/utf.h"
#include "e2e/win32/window_find.h"

namespace orvane::e2e::push {
namespace {

// EnumChildWindows also visits nested children, so controls inside group boxes are found; the
// output vector travels to the callback through the LPARAM.
std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> out;
  ::EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
        // Returning TRUE keeps the enumeration going until every descendant has been collected.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t buf[128] = {};
  ::GetClassNameW(hwnd, buf, 128);
  return buf;
}

bool IsClass(HWND hwnd, const wchar_t* cls) { return ::lstrcmpiW(ClassOf(hwnd).c_str(), cls) == 0; }

RECT ScreenRect(HWND hwnd) {
  RECT rc{};
  ::GetWindowRect(hwnd, &rc);
  return rc;
}

}  // namespace

SendWindowView ReadSendWindow(HWND dialog) {
  SendWindowView v;
  v.window = dialog;
  v.title = win32::WindowTextOf(dialog);
  std::vector<HWND> groups, buttons;
  for (HWND child : Descendants(dialog)) {
    if (IsClass(child, L"Button")) {
      // Masking with BS_TYPEMASK keeps only the button type, so other style bits such as
      // WS_VISIBLE cannot break the equality tests below.
      const LONG style = ::GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
      if (style == BS_GROUPBOX) groups.push_back(child);
      if (style == BS_OWNERDRAW) buttons.push_back(child);
    } else if (IsClass(child, L"ListBox")) {
      const LRESULT n = ::SendMessageW(child, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < n; ++i) {
        const LRESULT len = ::SendMessageW(child, LB_GETTEXTLEN, i, 0);
        // LB_ERR is negative, so an item whose length cannot be read is skipped instead of being
        // used as a size.
        if (len < 0) continue;
        // One extra character leaves room for the terminator that LB_GETTEXT writes; the resize
        // below drops it again.
        std::wstring text(static_cast<size_t>(len) + 1, L'\0');
        ::SendMessageW(child, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(len));
        v.files.push_back(base::WideToUtf8(text));
      }
    }
  }
  // Ordering by left edge gives group titles left to right, and ordering buttons by top edge gives
  // devices top to bottom.
  std::ranges::sort(groups, {}, [](HWND h) { return ScreenRect(h).left; });
  std::ranges::sort(buttons, {}, [](HWND h) { return ScreenRect(h).top; });
  for (HWND g : groups) v.group_titles.push_back(win32::WindowTextOf(g));
  for (HWND b : buttons) v.devices.push_back({b, win32::WindowTextOf(b), ::IsWindowEnabled(b) != FALSE});
  return v;
}

HWND FindDialog(DWORD pid, const std::string& title, bool visible_only) {
  for (HWND w : win32::FindWindowsOf(pid, kDialogClass, visible_only)) {
    if (win32::WindowTextOf(w) == title) return w;
  }
  return nullptr;
}

int ProgressPos(HWND dialog) {
  for (HWND child : Descendants(dialog)) {
    // Under a manifest the class may carry a version prefix ("6.0...!").
    if (ClassOf(child).ends_with(PROGRESS_CLASSW)) return static_cast<int>(::SendMessageW(child, PBM_GETPOS, 0, 0));
  }
  return -1;
}

// Posting rather than sending keeps the caller from blocking while the target runs whatever modal
// work the click starts.
void Click(HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }

}  // namespace orvane::e2e::push
