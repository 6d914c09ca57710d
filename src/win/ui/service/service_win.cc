// The state query and the start request: both run as the interactive user,
// so they ask only for the rights an ordinary user is granted.
#include "win/ui/service/service.h"

#include "base/format.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"
#include "win/ui/service/sc_handle.h"
#include "win/ui/service/service_internal.h"

namespace orvane::ui {
namespace service_internal {
namespace {

// Rights for the state query: read plus enumeration on the SCM, and read of the security
// descriptor plus status on the service.
constexpr DWORD kStateQueryScmAccess = STANDARD_RIGHTS_READ | SC_MANAGER_ENUMERATE_SERVICE;
constexpr DWORD kStateQueryServiceAccess = READ_CONTROL | SERVICE_QUERY_STATUS;
// The start path asks for generic read and execute; generic execute on a service includes the
// right to start it.
constexpr DWORD kStartScmAccess = GENERIC_READ;
constexpr DWORD kStartServiceAccess = GENERIC_READ | GENERIC_EXECUTE;

// Pending states fold into the state they are heading to; any other value, such as SERVICE_PAUSED
// (7), becomes "UnknownState:0x7".
serviceState StateText(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
    case SERVICE_STOP_PENDING:
      return serviceState(kServiceStopped);
    case SERVICE_START_PENDING:
    case SERVICE_RUNNING:
      return serviceState(kServiceRunning);
    default:
      return base::Sprintf("UnknownState:0x%x", static_cast<unsigned>(state));
  }
}

// Uses the start's access mask, not the query's: this helper serves StartServiceNamed only.
base::Result<UniqueScHandle> connectToSCMForRead() {
  UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, kStartScmAccess));
  if (!scm) return base::Fail(base::win::LastError());
  return scm;
}

base::Result<UniqueScHandle> openServiceForReadExecute(SC_HANDLE scm, std::wstring_view name) {
  UniqueScHandle svc(::OpenServiceW(scm, std::wstring(name).c_str(), kStartServiceAccess));
  if (!svc) return base::Fail(base::win::LastError());
  return svc;
}

}  // namespace

serviceState GetServiceStateOf(std::wstring_view name, const base::Logf& logf) {
  UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, kStateQueryScmAccess));
  if (!scm) {
    base::Log(logf, "error connecting to service manager: %v", base::win::LastError());
    return serviceState(kServiceErrorChecking);
  }
  UniqueScHandle svc(::OpenServiceW(scm.get(), std::wstring(name).c_str(), kStateQueryServiceAccess));
  if (!svc) {
    const DWORD code = ::GetLastError();
    // A missing service is an expected answer, so it is returned without a log line; every other
    // open failure is logged and reported as an error.
    if (code == ERROR_SERVICE_DOES_NOT_EXIST) return serviceState(kServiceNotExist);
    base::Log(logf, "error opening service: %v", base::win::ErrnoError(code));
    return serviceState(kServiceErrorChecking);
  }

  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  serviceState result;
  if (!::QueryServiceStatusEx(svc.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof(status), &needed)) {
    base::Log(logf, "error querying service: %v", base::win::LastError());
    result = serviceState(kServiceErrorChecking);
  } else {
    result = StateText(status.dwCurrentState);
  }

  // Closed by hand, service first, so that a failure to close is logged.
  if (!::CloseServiceHandle(svc.release())) {
    base::Log(logf, "error closing service: %v", base::win::LastError());
  }
  // Each handle is released from its owner before the explicit close, so it is closed exactly
  // once.
  if (!::CloseServiceHandle(scm.release())) {
    base::Log(logf, "error disconnecting from service manager: %v", base::win::LastError());
  }
  // Close failures are logged but never change the state returned.
  return result;
}

base::Error StartServiceNamed(std::wstring_view name) {
  auto scm = connectToSCMForRead();
  // %w wraps the cause so the Windows error code stays reachable under the prefix.
  if (!scm) return base::Errorf("connectToSCMForRead: %w", scm.error());
  auto svc = openServiceForReadExecute(scm->get(), name);
  if (!svc) return base::Errorf("openServiceForReadExecute: %w", svc.error());
  // The start call's own failure, e.g. ERROR_SERVICE_ALREADY_RUNNING, is returned without a
  // prefix; success means only that the start was accepted, not that the service runs.
  if (!::StartServiceW(svc->get(), 0, nullptr)) return base::win::LastError();
  return {};
}

}  // namespace service_internal

serviceState getServiceState(const base::Logf& logf) {
  return service_internal::GetServiceStateOf(service_internal::kServiceName, logf);
}

base::Error StartService() {
  return service_internal::StartServiceNamed(service_internal::kServiceName);
}

}  // namespace orvane::ui
