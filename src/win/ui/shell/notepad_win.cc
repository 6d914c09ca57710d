#include "base/win/windows_lean.h"

#include <string>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "win/ui/shell/notepad.h"

namespace orvane::ui {

base::Error runNotepad(const base::Context& ctx, std::string_view path) {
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
  // Raised when ctx ends; the registration goes (waiting for a running
  // callback) before the event is closed.
  base::win::UniqueHandle stopped(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stopped) return base::Errorf("waiting for notepad: %w", base::win::LastError());
  HANDLE stoppedEvent = stopped.get();
  base::OnDoneRegistration onStop = ctx.OnDone([stoppedEvent] { ::SetEvent(stoppedEvent); });
  const HANDLE waitFor[] = {process.get(), stoppedEvent};
  DWORD woke = ::WaitForMultipleObjects(2, waitFor, FALSE, INFINITE);
  if (woke == WAIT_OBJECT_0 + 1) return ctx.Err();
  if (woke != WAIT_OBJECT_0) return base::Errorf("waiting for notepad: %w", base::win::LastError());
  return {};
}

}  // namespace orvane::ui
