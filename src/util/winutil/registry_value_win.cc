/*
 * Reads one value from the real registry: the key is opened read-only, then the value is fetched
 * into a buffer that grows until it fits.
 */
#include "util/winutil/registry_value.h"

#include <vector>

#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"

namespace orvane::winutil {

std::expected<RegValue, RegFailure> QueryRegValue(RegRoot root, std::string_view key_path,
                                                  std::string_view name) {
  using Stage = RegFailure::Stage;
  HKEY hroot = root == RegRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  base::win::UniqueHkey key;
  // A 64-bit process already sees the native view, so KEY_READ alone.
  LSTATUS st = ::RegOpenKeyExW(hroot, base::Utf8ToWide(key_path).c_str(), 0, KEY_READ, key.receive());
  // Open failures, code 2 for a missing key among them, keep the system's status as the error
  // code.
  if (st != ERROR_SUCCESS) {
    return std::unexpected(RegFailure{Stage::kOpenKey, base::win::ErrnoError(static_cast<uint32_t>(st))});
  }
  std::wstring wname = base::Utf8ToWide(name);
  std::vector<BYTE> buf(64);
  // The value may grow between the calls; retry with the size reported.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buf.size());
    st = ::RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, buf.data(), &size);
    if (st == ERROR_MORE_DATA) {
      // size reports the needed length: a 200-byte value grows the 64-byte buffer to 200; when
      // size is not larger, the buffer doubles.
      buf.resize(size > buf.size() ? size : buf.size() * 2);
      continue;
    }
    if (st != ERROR_SUCCESS) {
      return std::unexpected(
          RegFailure{Stage::kReadValue, base::win::ErrnoError(static_cast<uint32_t>(st))});
    }
    // size holds the bytes actually written, possibly fewer than the buffer, so only those are
    // kept.
    return RegValue{type, std::string(reinterpret_cast<const char*>(buf.data()), size)};
  }
  // After eight tries the value is reported as still too large.
  return std::unexpected(
      RegFailure{Stage::kReadValue, base::win::ErrnoError(static_cast<uint32_t>(ERROR_MORE_DATA))});
}

}  // namespace orvane::winutil
