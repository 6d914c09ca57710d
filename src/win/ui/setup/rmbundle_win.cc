/*
 * Carries out /rmbundle: parses the upgrade code, lists the uninstall key's subkeys, and takes the
 * first whose single BundleUpgradeCode matches and whose cache path and quiet-uninstall command
 * can be read. It then optionally waits for a given process, runs that command and waits for its
 * exit status. Registry data comes through ReadValue, capped at 64 KiB, and every failure ends as
 * a log line.
 */
#include "win/ui/setup/rmbundle.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "win/ui/setup/upgrade_code.h"

namespace orvane::ui {
namespace rmbundle_internal {
namespace {

using base::win::UniqueHandle;
using base::win::UniqueHkey;

// Bounds on what a registry value may make us hold.
constexpr DWORD kMaxValueBytes = 64 * 1024;

// The raw data of a value and its type.
base::Result<std::pair<DWORD, std::wstring>> ReadValue(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  // A first query with no buffer gives the type and the byte size; values above 64 KiB are refused
  // before any buffer is made.
  LSTATUS st = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (st != ERROR_SUCCESS) return base::Fail(base::win::ErrnoError(st));
  if (size > kMaxValueBytes) return base::Fail(base::win::ErrnoError(ERROR_MORE_DATA));
  // One spare wide character beyond the reported size; got then trims the string to the bytes
  // actually returned.
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  st = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
  if (st != ERROR_SUCCESS) return base::Fail(base::win::ErrnoError(st));
  data.resize(got / sizeof(wchar_t));
  return std::pair{type, std::move(data)};
}

base::Result<std::string> ReadString(HKEY key, const wchar_t* name) {
  auto v = ReadValue(key, name);
  if (!v) return base::Fail(v.error());
  if (v->first != REG_SZ && v->first != REG_EXPAND_SZ) {
    return base::Fail(base::win::ErrnoError(ERROR_UNSUPPORTED_TYPE));
  }
  std::wstring& s = v->second;
  // Cutting at the first NUL drops the stored terminator and anything after it.
  if (size_t nul = s.find(L'\0'); nul != std::wstring::npos) s.resize(nul);
  return base::WideToUtf8(s);
}

// The strings of a REG_MULTI_SZ value; nothing when missing or of another type.
std::optional<std::vector<std::wstring>> ReadMultiString(HKEY key, const wchar_t* name) {
  auto v = ReadValue(key, name);
  if (!v || v->first != REG_MULTI_SZ) return std::nullopt;
  std::vector<std::wstring> out;
  const std::wstring& data = v->second;
  // Walks the NUL-separated strings, so data "A\0BC\0\0" yields {"A", "BC"}; the first empty
  // string ends the walk, as does running off the end.
  for (size_t pos = 0; pos < data.size();) {
    size_t end = data.find(L'\0', pos);
    if (end == std::wstring::npos) end = data.size();
    if (end == pos) break;  // the list's terminating empty string
    out.push_back(data.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

base::Result<std::vector<std::wstring>> SubkeyNames(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];  // the longest key name the registry allows, with its terminator
    DWORD len = static_cast<DWORD>(std::size(name));
    // len goes in as the buffer size in characters and comes back as the name's length without its
    // terminator.
    LSTATUS st = ::RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    // ERROR_NO_MORE_ITEMS at index i means i subkeys were read; any other failure drops the names
    // gathered so far.
    if (st == ERROR_NO_MORE_ITEMS) return names;
    if (st != ERROR_SUCCESS) return base::Fail(base::win::ErrnoError(st));
    names.emplace_back(name, len);
  }
}

struct bundleCommand {
  std::string cache_path;
  std::string quiet_uninstall;
};

// The first subkey of `uninstall` registered with `code` whose command can
// be read; later subkeys are not opened once one is found.
bundleCommand FindBundle(HKEY uninstall, const std::vector<std::wstring>& names, const upgradeCode& code,
                         const base::Logf& logf) {
  // A subkey that cannot be opened, parsed or read is logged or silently skipped, and the search
  // goes on to the next one.
  for (const std::wstring& name : names) {
    UniqueHkey sub;
    LSTATUS st = ::RegOpenKeyExW(uninstall, name.c_str(), 0, KEY_QUERY_VALUE, sub.receive());
    if (st != ERROR_SUCCESS) {
      base::Log(logf, "Open subkey failed: %v", base::win::ErrnoError(st));
      continue;
    }
    auto codes = ReadMultiString(sub.get(), L"BundleUpgradeCode");
    // Only entries with exactly one upgrade code are considered; zero or several skip the subkey.
    if (!codes || codes->size() != 1) continue;
    auto check = ParseUpgradeCode(base::WideToUtf8(codes->front()));
    if (!check) {
      base::Log(logf, "Error parsing checkUpgradeCode: %v", check.error());
      continue;
    }
    if (*check != code) continue;
    auto cache_path = ReadString(sub.get(), L"BundleCachePath");
    if (!cache_path) {
      base::Log(logf, "Reading string value %q failed: %v", "BundleCachePath", cache_path.error());
      continue;
    }
    auto quiet = ReadString(sub.get(), L"QuietUninstallString");
    if (!quiet) {
      base::Log(logf, "Reading string value %q failed: %v", "QuietUninstallString", quiet.error());
      continue;
    }
    return {*cache_path, *quiet};
  }
  // No match returns empty fields, which the caller reports as an invalid command.
  return {};
}

void WaitForProcess(const std::string& pid_text, const base::Logf& logf) {
  uint32_t pid = 0;
  const char* end = pid_text.data() + pid_text.size();
  // Only a whole decimal number that fits in 32 bits is accepted: "1234" parses, while "12a", ""
  // and "-5" are rejected.
  auto [ptr, ec] = std::from_chars(pid_text.data(), end, pid);
  if (pid_text.empty() || ec != std::errc() || ptr != end) {
    base::Log(logf, "Error parsing waitPID: %v", base::Errorf("invalid process id %q", pid_text));
    return;
  }
  UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!process.valid()) {
    base::Log(logf, "Process %d not found: %v", pid, base::win::LastError());
    return;
  }
  // Blocks with no timeout until the process exits; a failure is logged and the removal goes
  // ahead.
  if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) {
    base::Log(logf, "Waiting for process %d failed: %v", pid, base::win::LastError());
  }
}

// Runs the bundle program with its stored command line and waits for it.
base::Error RunBundle(const bundleCommand& cmd) {
  const std::wstring program = base::Utf8ToWide(cmd.cache_path);
  std::wstring command_line = base::Utf8ToWide(cmd.quiet_uninstall);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // The cached bundle path is the program to run, and the stored quiet-uninstall text is its whole
  // command line; CreateProcessW may write into that buffer, so it is a mutable copy.
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
    return base::win::LastError();
  }
  UniqueHandle thread(pi.hThread);
  UniqueHandle process(pi.hProcess);
  if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) return base::win::LastError();
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) return base::win::LastError();
  // A nonzero exit code becomes an error that carries the code.
  if (code != 0) return base::Errorf("exit status %d", code);
  return {};
}

}  // namespace

void RmBundleFrom(HKEY root, std::wstring_view uninstall_key, REGSAM view, const base::Logf& logf,
                  const std::vector<std::string>& args) {
  if (args.empty()) {
    base::Log(logf, "Must at least provide an argument containing the GUID upgrade code");
    return;
  }
  auto code = ParseUpgradeCode(args[0]);
  if (!code) {
    base::Log(logf, "Error parsing upgrade code: %v", code.error());
    return;
  }
  UniqueHkey uninstall;
  const std::wstring key(uninstall_key);
  // The view flag picks which registry view the uninstall key is read from.
  LSTATUS st = ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, uninstall.receive());
  if (st != ERROR_SUCCESS) {
    base::Log(logf, "Open uninstall key failed: %v", base::win::ErrnoError(st));
    return;
  }
  auto names = SubkeyNames(uninstall.get());
  if (!names) {
    base::Log(logf, "Reading subkey names failed: %v", names.error());
    return;
  }
  const bundleCommand cmd = FindBundle(uninstall.get(), *names, *code, logf);
  // Either string being empty, including when no subkey matched, ends the verb before any waiting.
  if (cmd.cache_path.empty() || cmd.quiet_uninstall.empty()) {
    base::Log(logf, "Bundle removal command is invalid");
    return;
  }
  // The optional process is waited for only once a bundle has been found, right before it runs.
  if (args.size() > 1) WaitForProcess(args[1], logf);
  if (base::Error err = RunBundle(cmd)) base::Log(logf, "Bundle execution failed: %v", err);
}

}  // namespace rmbundle_internal

void doRmBundle(const base::Logf& logf, const std::vector<std::string>& args) {
  rmbundle_internal::RmBundleFrom(HKEY_LOCAL_MACHINE, rmbundle_internal::kUninstallKey, KEY_WOW64_32KEY, logf, args);
}

}  // namespace orvane::ui
