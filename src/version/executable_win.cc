/*
 * Asks Windows for the running module's file name in UTF-16, doubling the buffer until it fits,
 * then converts it to UTF-8.
 */
#include "version/executable.h"

#include <string>

#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"

namespace orvane::version {

base::Result<std::string> ExecutablePath() {
  // Long paths may exceed MAX_PATH; grow until the name fits.
  std::wstring buf(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return base::Fail(base::win::LastError());
    // A result equal to the buffer size means truncation; starting from MAX_PATH, the last of
    // eight attempts offers 128 times that.
    if (n < buf.size()) {
      buf.resize(n);
      return base::WideToUtf8(buf);
    }
    buf.resize(buf.size() * 2);
  }
  return base::Fail(base::Error("executable path too long"));
}

}  // namespace orvane::version
