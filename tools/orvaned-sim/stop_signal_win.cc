#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "stop_signal.h"

namespace orvane::sim {
namespace {

// The console handler runs on a thread the system creates and can only
// reach process-wide state; the event is created once and never changes.
HANDLE StopEvent() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleEvent(DWORD) noexcept {
  ::SetEvent(StopEvent());
  return TRUE;
}

}  // namespace

void PrepareStopSignal() {
  StopEvent();
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WaitForStopSignal() { ::WaitForSingleObject(StopEvent(), INFINITE); }

}  // namespace orvane::sim
