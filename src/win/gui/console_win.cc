/*
 * Attaches a process that lacks standard handles to its parent's console, re-opens only the
 * missing C streams on it, and then points the Win32 standard handles at those streams.
 */
#include "base/win/windows_lean.h"

#include <io.h>

#include <cstdio>

#include "base/format.h"
#include "base/win/last_error.h"
#include "win/gui/console.h"

namespace orvane::gui {
namespace {

bool missing(DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  return h == nullptr || h == INVALID_HANDLE_VALUE;
}

}  // namespace

base::Error fixConsoleOutput() {
  bool noIn = missing(STD_INPUT_HANDLE), noOut = missing(STD_OUTPUT_HANDLE), noErr = missing(STD_ERROR_HANDLE);
  // With all three handles present, nothing is attached.
  if (!noIn && !noOut && !noErr) return {};
  // Attaching must come first, because CONIN$ and CONOUT$ open whichever console the process is
  // attached to.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
    DWORD code = ::GetLastError();
    // No console in the parent (started from Explorer): nothing to attach to.
    if (code == ERROR_INVALID_HANDLE || code == ERROR_GEN_FAILURE) return {};
    if (code == ERROR_ACCESS_DENIED) return {};  // already attached to one
    return base::Errorf("AttachConsole: %w", base::win::ErrnoError(code));
  }
  // The C runtime's streams follow the re-opened handles.
  if (noIn && !std::freopen("CONIN$", "r", stdin)) return base::Errorf("reopening standard input failed");
  if (noOut && !std::freopen("CONOUT$", "w", stdout)) return base::Errorf("reopening standard output failed");
  if (noErr && !std::freopen("CONOUT$", "w", stderr)) return base::Errorf("reopening standard error failed");
  // SetStdHandle makes GetStdHandle callers see the new console handles too; a stream without an
  // operating system handle leaves the slot unchanged.
  auto setFromCrt = [](DWORD which, std::FILE* f) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (h != INVALID_HANDLE_VALUE) ::SetStdHandle(which, h);
  };
  if (noIn) setFromCrt(STD_INPUT_HANDLE, stdin);
  if (noOut) setFromCrt(STD_OUTPUT_HANDLE, stdout);
  if (noErr) setFromCrt(STD_ERROR_HANDLE, stderr);
  return {};
}

}  // namespace orvane::gui
