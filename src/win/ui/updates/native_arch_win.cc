/*
 * Reports the system's native architecture. IsWow64Process2 is looked up at run time, so the
 * program still loads on systems that lack it.
 */
#include "base/win/windows_lean.h"

#include "win/ui/updates/updates.h"

namespace orvane::ui {

std::string nativeArch() {
  // IsWow64Process2 exists from Windows 10 1511; older systems take the fallback.
  using isWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto fn = kernel ? reinterpret_cast<isWow64Process2Fn>(
                         reinterpret_cast<void*>(::GetProcAddress(kernel, "IsWow64Process2")))
                   : nullptr;
  if (!fn) return archFromMachines(false, 0, 0);
  USHORT process = 0, native = 0;
  // A failed call is passed on as a failure, and archFromMachines then answers amd64.
  bool ok = fn(::GetCurrentProcess(), &process, &native) != FALSE;
  return archFromMachines(ok, process, native);
}

}  // namespace orvane::ui
