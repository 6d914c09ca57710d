// The menu reader: a DLL that the harness hooks into the thread of a popup
// menu in the program under test (SetWindowsHookExW, WH_CALLWNDPROC). Under
// Wine a menu handle is readable only inside the process that owns it, so
// the hook reads the menu there and sends the items back as WM_COPYDATA.
// It acts only on the harness's registered message and changes nothing.
#include "menu_wire.h"

namespace {

using orvane::e2e::win32::EncodeMenuItems;
using orvane::e2e::win32::kMenuReplyTag;
using orvane::e2e::win32::kMnGetHmenu;
using orvane::e2e::win32::kReadMenuMessage;
using orvane::e2e::win32::ReadMenuItems;

void Answer(HWND menu_window, HWND reply_to) {
  HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(menu_window, kMnGetHmenu, 0, 0));
  auto items = menu ? ReadMenuItems(menu) : std::nullopt;
  if (!items) return;  // no reply: the harness reports the menu unreadable
  std::vector<uint8_t> bytes = EncodeMenuItems(*items);
  COPYDATASTRUCT cds{kMenuReplyTag, static_cast<DWORD>(bytes.size()), bytes.data()};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(reply_to, WM_COPYDATA, reinterpret_cast<WPARAM>(menu_window), reinterpret_cast<LPARAM>(&cds),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK OrvaneE2eMenuReaderHook(int code, WPARAM wparam,
                                                                         LPARAM lparam) noexcept {
  if (code == HC_ACTION) {
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (msg->message == ::RegisterWindowMessageW(kReadMenuMessage)) {
      try {
        Answer(msg->hwnd, reinterpret_cast<HWND>(msg->wParam));
      } catch (...) {
        // Never let an exception cross into the program's message dispatch.
      }
    }
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}
