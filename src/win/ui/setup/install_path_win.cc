// The machine PATH edit of /install and /uninstall.
#include <string>
#include <vector>

#include "base/stdlog.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "win/ui/setup/install.h"
#include "win/ui/setup/install_internal.h"

namespace orvane::ui {
namespace install_internal {
namespace {

constexpr UINT kBroadcastTimeoutMs = 500;

// The stored text of a string value (environment references not expanded).
base::Result<std::wstring> ReadStringValue(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  // A first query with no buffer returns only the type and the byte size the data needs.
  LSTATUS st = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  // The value can change between the two calls; ask again while it grows.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (st != ERROR_SUCCESS) return base::Fail(base::win::ErrnoError(st));
    if (type != REG_SZ && type != REG_EXPAND_SZ) return base::Fail(base::win::ErrnoError(ERROR_UNSUPPORTED_TYPE));
    // Holds size/2 + 1 wide characters, so a 10-byte value gets 6 slots, one of them spare.
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1);
    DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    st = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
    // ERROR_MORE_DATA means the value grew after the size query; got then holds the new size, and
    // the loop tries again with it, up to 4 times in all before giving up with ERROR_MORE_DATA.
    if (st == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (st != ERROR_SUCCESS) return base::Fail(base::win::ErrnoError(st));
    // got is the byte count actually written, so the text ends where the data does rather than at
    // the buffer's end.
    std::wstring text(buf.data(), got / sizeof(wchar_t));
    // Stored texts usually, but not always, end in a terminator.
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
  return base::Fail(base::win::ErrnoError(ERROR_MORE_DATA));
}

}  // namespace

pathUpdate UpdatePathIn(HKEY root, std::wstring_view subkey, pathEdit edit, const base::Logf& logf) {
  base::win::UniqueHkey key;
  const std::wstring sub(subkey);
  // Write access is asked for here because the same handle later stores the new value; a failure
  // here, or in the read below, goes back as fatal.
  LSTATUS st = ::RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ | KEY_WRITE, key.receive());
  if (st != ERROR_SUCCESS) return {base::win::ErrnoError(st), {}};
  auto current = ReadStringValue(key.get(), L"Path");
  if (!current) return {current.error(), {}};

  const std::string path = base::WideToUtf8(*current);
  base::Log(logf, "Path was: %#q", path);
  // nullopt means the PATH stays as it is: no write and no broadcast.
  std::optional<std::string> edited = EditedPath(path, edit);
  if (!edited) {
    base::Log(logf, "Path doesn't need changes.");
    return {};
  }
  base::Log(logf, "Updating Path to %#q", *edited);
  const std::wstring data = base::Utf8ToWide(*edited);
  // The byte count includes the terminator; REG_EXPAND_SZ keeps the entry's %PROGRAMFILES(X86)% as
  // a reference for readers to expand.
  st = ::RegSetValueExW(key.get(), L"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (st != ERROR_SUCCESS) return {{}, base::Errorf("failed to update registry: %v", base::win::ErrnoError(st))};

  DWORD_PTR ignored = 0;
  // The "Environment" broadcast tells top-level windows to reload their environment;
  // SMTO_ABORTIFHUNG with the 500 ms timeout keeps a hung window from stalling the installer. A
  // failure comes back as err, after the registry was already written.
  if (!::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                             SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, &ignored)) {
    return {{}, base::win::LastError()};
  }
  return {};
}

}  // namespace install_internal

base::Error updatePath(pathEdit edit, const base::Logf& logf) {
  install_internal::pathUpdate r = install_internal::UpdatePathIn(
      HKEY_LOCAL_MACHINE, install_internal::kEnvironmentKey, edit, logf);
  // The installer must not go on with a machine PATH it cannot read.
  if (r.fatal) base::stdlog::Fatal(r.fatal.message());
  return r.err;
}

}  // namespace orvane::ui
