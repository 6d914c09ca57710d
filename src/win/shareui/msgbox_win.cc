/*
 * Shows the box with MessageBoxW. The text goes through kivo::ReplaceNul before conversion,
 * because the wide string is read up to its first NUL.
 */
#include "base/utf.h"
#include "base/win/windows_lean.h"
#include "kivo/text_limits.h"
#include "win/shareui/msgboxf.h"

namespace orvane::shareui {

int showMsgBox(kivo::NativeWindow owner, std::string_view text) {
  std::wstring wtext = base::Utf8ToWide(kivo::ReplaceNul(text));
  return ::MessageBoxW(static_cast<HWND>(owner), wtext.c_str(), L"Orvane", kMsgBoxStyle);
}

}  // namespace orvane::shareui
