/*
 * Windows implementations of the system facts. The kernel's own version numbers come from ntdll,
 * and the update build revision comes from the registry. The host name is the DNS one. The package
 * probes turn UTF-8 paths into wide paths before asking the file system, and they report failures
 * as false rather than throwing.
 */
#include "hostinfo/system.h"

#include <filesystem>

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "envknob/env.h"
#include "hostinfo/hostinfo.h"
#include "util/winutil/registry.h"
#include "version/executable.h"

namespace orvane::hostinfo {
namespace internal {

std::optional<uint32_t> ReadUBR() {
  base::win::UniqueHkey key;
  // KEY_WOW64_64KEY opens the 64-bit view of the key, so a 32-bit build reads the same value as a
  // 64-bit one.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.receive()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0, value = 0, size = sizeof(value);
  // A value of any other type or size yields nullopt rather than a partly filled number.
  if (::RegQueryValueExW(key.get(), L"UBR", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value)) {
    return std::nullopt;
  }
  return value;
}

std::string Hostname() {
  wchar_t buf[256];
  DWORD n = 256;
  // On success `n` holds the length without the terminator; a name longer than the buffer makes
  // the call fail and yields "".
  if (!::GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &n)) return "";
  return base::WideToUtf8(std::wstring_view(buf, n));
}

std::string OSVersionUncached() {
  // RtlGetNtVersionNumbers tells the real version whatever the manifest
  // says (GetVersionEx lies to unmanifested programs); it has no import
  // library entry, so it is looked up.
  using Fn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<Fn>(
                        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetNtVersionNumbers")))
                  : nullptr;
  if (!fn) return "";
  DWORD major = 0, minor = 0, build = 0;
  fn(&major, &minor, &build);
  // UBR is read only for major 10, the only case FormatOSVersion prints it; for example 10, 0,
  // 19045 with UBR 3208 gives "10.0.19045.3208".
  return FormatOSVersion(major, minor, build, major == 10 ? ReadUBR() : std::nullopt);
}

}  // namespace internal

PackageProbes SystemPackageProbes() {
  PackageProbes p;
  p.dir_exists = [](const std::string& dir) {
    std::error_code ec;
    // The error_code overload turns an unreadable path into false instead of an exception.
    return std::filesystem::is_directory(std::filesystem::path(base::Utf8ToWide(dir)), ec);
  };
  p.file_exists = [](const std::string& file) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(base::Utf8ToWide(file)), ec);
  };
  p.msi_setting = [] { return winutil::GetRegInteger("MSI", 0); };
  p.executable = [] { return version::ExecutablePath().value_or(""); };
  p.home_dir = [] { return envknob::Getenv("USERPROFILE"); };
  p.separator = '\\';
  return p;
}

}  // namespace orvane::hostinfo
