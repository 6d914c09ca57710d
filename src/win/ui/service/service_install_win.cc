// Installing and removing the daemon service (the installer verbs). These run
// elevated, on the main thread of a short-lived process.
#include <array>
#include <string>

#include "base/context.h"
#include "base/stdlog.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"
#include "logvane/backoff/backoff.h"
#include "version/executable.h"
#include "win/ui/service/command_line.h"
#include "win/ui/service/sc_handle.h"
#include "win/ui/service/service.h"
#include "win/ui/service/service_install.h"
#include "win/ui/service/service_internal.h"

namespace orvane::ui {
namespace service_internal {
namespace {

constexpr DWORD kResetFailureCountAfterSeconds = 60;
// Restart delays for the first to the ninth failure.
constexpr std::array<DWORD, 9> kRestartDelaysMs = {1000,  2000,  4000,  9000, 16000,
                                                   25000, 36000, 49000, 64000};

std::string_view DirOf(std::string_view path) {
  const size_t sep = path.find_last_of("\\/");
  if (sep == std::string_view::npos) return ".";
  // Keep the separator of a root ("C:\") so the join stays a root path.
  if (sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

base::Result<UniqueScHandle> ConnectFullAccess() {
  UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!scm) return base::Fail(base::win::LastError());
  return scm;
}

}  // namespace

std::string ServiceProgramPath(std::string_view program_dir) {
  std::string path(program_dir);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('\\');
  path.append(kServiceProgram);
  return path;
}

base::Error install(SC_HANDLE scm, std::wstring_view name, std::string_view program_path) {
  const std::wstring wname(name);
  const std::wstring command = base::Utf8ToWide(QuoteCommandLineArg(program_path));
  // No account (LocalSystem), password, load-order group or dependencies.
  UniqueScHandle svc(::CreateServiceW(scm, wname.c_str(), wname.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                      SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                      nullptr, nullptr, nullptr));
  if (!svc) return base::win::LastError();

  std::wstring description = base::Utf8ToWide(kServiceDescription);
  SERVICE_DESCRIPTIONW desc{description.data()};
  if (!::ChangeServiceConfig2W(svc.get(), SERVICE_CONFIG_DESCRIPTION, &desc)) {
    base::Error err = base::win::LastError();
    // A service without its description is not the one we meant to create.
    ::DeleteService(svc.get());
    return err;
  }

  std::array<SC_ACTION, kRestartDelaysMs.size()> actions{};
  for (size_t i = 0; i < actions.size(); ++i) {
    actions[i] = SC_ACTION{SC_ACTION_RESTART, kRestartDelaysMs[i]};
  }
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = kResetFailureCountAfterSeconds;
  failure.cActions = static_cast<DWORD>(actions.size());
  failure.lpsaActions = actions.data();
  if (!::ChangeServiceConfig2W(svc.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) {
    return base::win::LastError();
  }

  if (!::StartServiceW(svc.get(), 0, nullptr)) return base::win::LastError();
  return {};
}

base::Error uninstall(SC_HANDLE scm, std::wstring_view name, base::Clock& clock,
                      const base::Logf& backoff_logf) {
  const std::wstring wname(name);
  UniqueScHandle svc(::OpenServiceW(scm, wname.c_str(), SERVICE_ALL_ACCESS));
  // Whatever kept it from opening, there is nothing of ours to remove.
  if (!svc) return {};

  SERVICE_STATUS status{};
  if (!::QueryServiceStatus(svc.get(), &status)) return base::win::LastError();
  if (status.dwCurrentState != SERVICE_STOPPED) {
    // Deletion does not need the stop to have finished; the wait below
    // covers the time the SCM takes.
    SERVICE_STATUS ignored{};
    ::ControlService(svc.get(), SERVICE_CONTROL_STOP, &ignored);
  }
  const BOOL deleted = ::DeleteService(svc.get());
  base::Error delete_err = deleted ? base::Error() : base::win::LastError();
  svc.reset();
  if (delete_err) return delete_err;

  // The SCM forgets a deleted service only once every handle to it is
  // closed and its process has gone; creating it again before then fails.
  const auto deadline = clock.SteadyNow() + kDeleteWait;
  backoff::Backoff b("uninstall", backoff_logf, kDeleteMaxBackoff, clock);
  const base::Error not_deleted("service not deleted");
  while (clock.SteadyNow() < deadline) {
    UniqueScHandle again(::OpenServiceW(scm, wname.c_str(), SERVICE_ALL_ACCESS));
    if (!again) break;
    again.reset();
    b.BackOff(base::Context::Background(), not_deleted);
  }
  return {};
}

base::Error InstallServiceFrom(std::string_view program_dir, base::Clock& clock,
                               const base::Logf& backoff_logf) {
  auto scm = ConnectFullAccess();
  if (!scm) return scm.error();
  const std::string program = ServiceProgramPath(program_dir);
  if (base::Error err = uninstall(scm->get(), kOldServiceName, clock, backoff_logf)) return err;
  if (base::Error err = uninstall(scm->get(), kServiceName, clock, backoff_logf)) return err;
  return install(scm->get(), kServiceName, program);
}

base::Error UninstallServiceWith(base::Clock& clock, const base::Logf& backoff_logf) {
  auto scm = ConnectFullAccess();
  if (!scm) return scm.error();
  if (base::Error err = uninstall(scm->get(), kOldServiceName, clock, backoff_logf)) return err;
  return uninstall(scm->get(), kServiceName, clock, backoff_logf);
}

}  // namespace service_internal

base::Error InstallService() {
  auto exe = version::ExecutablePath();
  if (!exe) return exe.error();
  return service_internal::InstallServiceFrom(service_internal::DirOf(*exe), base::RealClock(),
                                              base::stdlog::AsLogf());
}

base::Error UninstallService() {
  return service_internal::UninstallServiceWith(base::RealClock(), base::stdlog::AsLogf());
}

}  // namespace orvane::ui
