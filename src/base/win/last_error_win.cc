#include "base/win/last_error.h"

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"

namespace orvane::base::win {

namespace {

// FormatMessageW into a system-allocated buffer; empty when the system has
// no text for the code in that language.
std::wstring FormatSystemMessage(uint32_t code, DWORD language) {
  constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(kFlags, nullptr, code, language,
                                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  UniqueLocalMem owner(text);
  if (n == 0 || text == nullptr) return {};
  return std::wstring(text, n);
}

}  // namespace

std::string SystemMessage(uint32_t code) {
  // English first, as the log texts are read by people who support the
  // program; the user's language when the system has no English text.
  std::wstring text = FormatSystemMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (text.empty()) text = FormatSystemMessage(code, 0);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  if (text.empty()) return "winapi error #" + std::to_string(code);
  return WideToUtf8(text);
}

Error ErrnoError(uint32_t code) { return Error::FromOs(SystemMessage(code), code); }

Error LastError() {
  // Read first: building the message must not clobber the value.
  const DWORD code = ::GetLastError();
  return ErrnoError(code);
}

}  // namespace orvane::base::win
