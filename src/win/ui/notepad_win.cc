#include "base/win/windows_lean.h"

#include <string>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "win/ui/bug_report.h"

namespace orvane::ui {

base::Error runNotepad(std::string_view path) {
  // Only the PATH folders are searched: a "notepad.exe" in the current
  // folder must never be the one started.
  std::wstring searchPath;
  DWORD n = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n > 0) {
    searchPath.resize(n);
    n = ::GetEnvironmentVariableW(L"PATH", searchPath.data(), n);
    searchPath.resize(n);
  }
  wchar_t exe[MAX_PATH + 1] = {};
  if (searchPath.empty() ||
      ::SearchPathW(searchPath.c_str(), L"notepad", L".exe", MAX_PATH + 1, exe, nullptr) == 0) {
    return base::Error("exec: \"notepad\": executable file not found in %PATH%");
  }
  // The temporary folder's paths hold no quotes (Windows forbids them).
  std::wstring cmd = L"\"" + std::wstring(exe) + L"\" \"" + base::Utf8ToWide(path) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return base::Errorf("starting notepad: %w", base::win::LastError());
  }
  base::win::UniqueHandle process(pi.hProcess);
  base::win::UniqueHandle thread(pi.hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  return {};
}

}  // namespace orvane::ui
