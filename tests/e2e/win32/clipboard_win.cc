/*
 * Copies the clipboard's Unicode text as UTF-8. The clipboard is opened without an owner window
 * and is closed again on every path after a successful open.
 */
#include "clipboard.h"

#include "base/utf.h"
#include "base/win/windows_lean.h"

namespace orvane::e2e::win32 {

std::optional<std::string> ClipboardText() {
  if (!::OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> out;
  if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(::GlobalLock(h))) {
      out = base::WideToUtf8(p);
      ::GlobalUnlock(h);
    }
  }
  ::CloseClipboard();
  return out;
}

}  // namespace orvane::e2e::win32
