#include "base/win/windows_lean.h"

#include <commctrl.h>
#include <shellapi.h>

#include <chrono>
#include <thread>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "test_shell.h"
#include "support/poll_until.h"

namespace orvane::kivo::testing {
namespace {

NOTIFYICONDATAW ForGuid(const Guid& g) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.uFlags = NIF_GUID;
  nid.guidItem.Data1 = g.data1;
  nid.guidItem.Data2 = g.data2;
  nid.guidItem.Data3 = g.data3;
  for (int i = 0; i < 8; ++i) nid.guidItem.Data4[i] = g.data4[i];
  return nid;
}

BOOL CALLBACK Collect(HWND hwnd, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
  return TRUE;
}

// Wine identifies tray icons by window and number only (it ignores the
// GUID), so the probes name the icon's window too.
NOTIFYICONDATAW ForIcon(NotifyIcon& icon) {
  NOTIFYICONDATAW nid = ForGuid(icon.guid());
  std::vector<HWND> windows;
  ::EnumThreadWindows(::GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&windows));
  for (HWND w : windows) {
    wchar_t cls[64] = {};
    ::GetClassNameW(w, cls, 64);
    if (std::wstring_view(cls) == L"OrvaneKivoTrayWindow") nid.hWnd = w;
  }
  return nid;
}

}  // namespace

bool InTray(NotifyIcon& icon) {
  NOTIFYICONDATAW nid = ForIcon(icon);
  return ::Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

void SimulateShellRestart(NotifyIcon& icon) {
  NOTIFYICONDATAW nid = ForIcon(icon);
  ::Shell_NotifyIconW(NIM_DELETE, &nid);
  UINT msg = ::RegisterWindowMessageW(L"TaskbarCreated");
  std::vector<HWND> windows;
  ::EnumThreadWindows(::GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&windows));
  for (HWND w : windows) ::SendMessageW(w, msg, 0, 0);
}

std::string AnswerMsgBox(const std::string& title, int button) {
  std::wstring wtitle = base::Utf8ToWide(title);
  // The box is created by another thread; FindWindow is the only way to see it.
  std::string answered = "<no box>";
  (void)orvane::testing::PollUntil(orvane::testing::kWaitLimit, "the message box " + title, [&] {
    HWND dlg = ::FindWindowW(L"#32770", wtitle.c_str());
    if (!dlg) return false;
    wchar_t text[1024] = {};
    // The static text control of a message box has id 0xFFFF.
    ::GetDlgItemTextW(dlg, 0xFFFF, text, 1024);
    ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, button)));
    answered = base::WideToUtf8(text);
    return true;
  });
  return answered;
}

namespace {

HWND HwndOf(Widget& w) { return static_cast<HWND>(w.native()->Handle()); }

// Holds Ctrl and Shift in the thread's key state while a key message is
// handled, as GetKeyState then sees them.
class HeldModifiers {
 public:
  explicit HeldModifiers(const KeyEvent& key) {
    ::GetKeyboardState(saved_);
    BYTE state[256];
    ::memcpy(state, saved_, sizeof state);
    state[VK_CONTROL] = key.ctrl ? 0x80 : 0;
    state[VK_SHIFT] = key.shift ? 0x80 : 0;
    ::SetKeyboardState(state);
  }
  ~HeldModifiers() { ::SetKeyboardState(saved_); }

 private:
  BYTE saved_[256] = {};
};

void SendKey(HWND hwnd, const KeyEvent& key) {
  HeldModifiers held(key);
  ::SendMessageW(hwnd, WM_KEYDOWN, key.vk, 1);
  // The character the key makes, as TranslateMessage would post it.
  wchar_t ch = 0;
  if (key.vk == kVirtualKeyReturn) ch = L'\r';
  if (key.vk == kVirtualKeyEscape) ch = 0x1B;
  if (key.ctrl && key.vk >= 'A' && key.vk <= 'Z') ch = static_cast<wchar_t>(key.vk - 'A' + 1);
  if (ch) ::SendMessageW(hwnd, WM_CHAR, ch, 1);
  ::SendMessageW(hwnd, WM_KEYUP, key.vk, 0xC0000001);
}

}  // namespace

void TypeInto(EditBox& box, std::string_view text) {
  for (wchar_t ch : base::Utf8ToWide(text)) ::SendMessageW(HwndOf(box), WM_CHAR, ch, 1);
}
void Backspace(EditBox& box) { ::SendMessageW(HwndOf(box), WM_CHAR, VK_BACK, 1); }
void KeyDown(EditBox& box, const KeyEvent& key) { SendKey(HwndOf(box), key); }
void KeyDown(ListView& list, const KeyEvent& key) { SendKey(HwndOf(list), key); }

void DoubleClickRow(ListView& list, int row) {
  // The control's own hit test finds the row. Only the double click's own
  // message: a button-down would start the control's drag detection, which
  // waits for the real mouse.
  HWND hwnd = HwndOf(list);
  RECT rc{};
  rc.left = LVIR_LABEL;
  ::SendMessageW(hwnd, LVM_ENSUREVISIBLE, row, FALSE);
  ::SendMessageW(hwnd, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rc));
  const LPARAM at = MAKELPARAM(rc.left + 4, (rc.top + rc.bottom) / 2);
  ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

}  // namespace orvane::kivo::testing
