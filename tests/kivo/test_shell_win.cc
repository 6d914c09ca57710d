#include "base/win/windows_lean.h"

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

}  // namespace orvane::kivo::testing
