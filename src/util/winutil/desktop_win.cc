/*
 * Looks up the shell window and the id of the process that owns it; a missing window or a zero id
 * each becomes an error instead of an id.
 */
#include "util/winutil/desktop.h"

#include "base/format.h"
#include "base/win/windows_lean.h"

namespace orvane::winutil {

base::Result<uint32_t> GetDesktopPID() {
  HWND shell = ::GetShellWindow();
  if (shell == nullptr) return base::Fail(base::Error("no Shell process is present"));
  DWORD pid = 0;
  ::GetWindowThreadProcessId(shell, &pid);
  if (pid == 0) {
    return base::Fail(
        base::Errorf("invalid PID for HWND %v", static_cast<uint64_t>(reinterpret_cast<uintptr_t>(shell))));
  }
  return static_cast<uint32_t>(pid);
}

}  // namespace orvane::winutil
