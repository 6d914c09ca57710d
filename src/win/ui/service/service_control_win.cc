// The private control code that asks the daemon to remove the tunnel driver
// (the uninstall verbs). The daemon acts on it only while running, so a
// stopped daemon is started for it.
#include "base/context.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"
#include "win/ui/service/sc_handle.h"
#include "win/ui/service/service.h"
#include "win/ui/service/service_install.h"
#include "win/ui/service/service_internal.h"

namespace orvane::ui {
namespace service_internal {

bool UninstallWinTunWith(const base::Logf& logf, base::Clock& clock) {
  UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!scm) {
    base::Log(logf, "Failed to connect to service manager: %v", base::win::LastError());
    return false;
  }
  UniqueScHandle svc(::OpenServiceW(scm.get(), std::wstring(kServiceName).c_str(), SERVICE_ALL_ACCESS));
  if (!svc) {
    base::Log(logf, "OpenService failed: %v", base::win::LastError());
    return false;
  }

  int starts = 0;
  int waits = 0;
  for (;;) {
    SERVICE_STATUS status{};
    if (::ControlService(svc.get(), kUninstallWinTunControl, &status)) return true;
    const DWORD code = ::GetLastError();
    switch (code) {
      case ERROR_SERVICE_NOT_ACTIVE:
        if (starts >= kMaxStartAttempts) {
          base::Log(logf, "Maximum start attempts %d reached", kMaxStartAttempts);
          return false;
        }
        if (!::StartServiceW(svc.get(), 0, nullptr)) {
          base::Log(logf, "Failed to start service %q: %v", std::wstring(kServiceName),
                    base::win::LastError());
          return false;
        }
        ++starts;
        break;
      case ERROR_SERVICE_CANNOT_ACCEPT_CTRL:
        // Starting or stopping: a daemon stuck there must not hold the
        // uninstaller forever.
        if (waits >= kMaxCannotAcceptControlWaits) {
          base::Log(logf, "Gave up issuing control code %d to orvaned: %v (after %d waits)",
                    kUninstallWinTunControl, base::win::ErrnoError(code), waits);
          return false;
        }
        ++waits;
        clock.Sleep(base::Context::Background(), kCannotAcceptControlWait);
        break;
      default:
        base::Log(logf, "Error issuing control code %d to orvaned: %v", kUninstallWinTunControl,
                  base::win::ErrnoError(code));
        return false;
    }
  }
}

}  // namespace service_internal

bool orvanedUninstallWinTun(const base::Logf& logf) {
  return service_internal::UninstallWinTunWith(logf, base::RealClock());
}

}  // namespace orvane::ui
