/*
 * Implements env.h on Windows through the Win32 wide-character environment functions. UTF-8 is
 * converted to wide text on the way in and back to UTF-8 on the way out, and the buffer grows
 * until the value fits.
 */
#include "envknob/env.h"

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"

namespace orvane::envknob {

std::optional<std::string> LookupEnv(std::string_view name) {
  std::wstring wname = base::Utf8ToWide(name);
  // Starts with 256 wide characters and grows only when the value is longer.
  std::wstring buf(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    // If the value fits, the call returns its length without the NUL. If it does not fit, the call
    // returns the size it needs, NUL included. For example, a 300-character value first returns
    // 301; the buffer grows to 301, and the second call returns 300, which is less than 301.
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      // Zero is both "not set" and "set to the empty text".
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buf.size()) {
      buf.resize(n);
      return base::WideToUtf8(buf);
    }
    buf.resize(n);  // n includes the terminating NUL here
  }
}

std::string Getenv(std::string_view name) { return LookupEnv(name).value_or(""); }

base::Error Setenv(std::string_view name, std::string_view value) {
  if (!::SetEnvironmentVariableW(base::Utf8ToWide(name).c_str(), base::Utf8ToWide(value).c_str())) {
    return base::Errorf("SetEnvironmentVariable %s: %w", name, base::win::LastError());
  }
  return {};
}

base::Error Unsetenv(std::string_view name) {
  // Removing a variable that is not set counts as success.
  if (!::SetEnvironmentVariableW(base::Utf8ToWide(name).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return base::Errorf("SetEnvironmentVariable %s: %w", name, base::win::LastError());
  }
  return {};
}

}  // namespace orvane::envknob
