// The /install and /uninstall verbs, the tray program's restart in the
// signed-in desktop and the deletion of the installed executables.
#include "win/ui/setup/install.h"

#include "base/win/windows_lean.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "base/context.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"
#include "util/winutil/child_process.h"
#include "util/winutil/desktop.h"
#include "version/executable.h"
#include "version/version.h"
#include "win/ui/service/service_install.h"
#include "win/ui/setup/install_internal.h"
#include "win/ui/setup/wintun.h"

namespace orvane::ui {
namespace install_internal {

// The folder is everything before the last backslash or slash, so C:\Program Files\Orvane
// IPN\orvane-ipn.exe gives C:\Program Files\Orvane IPN; a bare file name gives "."; an error from
// ExecutablePath passes through.
base::Result<std::string> ProgramDir() {
  auto exe = version::ExecutablePath();
  if (!exe) return exe;
  const size_t sep = exe->find_last_of("\\/");
  if (sep == std::string::npos) return std::string(".");
  return exe->substr(0, sep);
}

// Adds a backslash only when dir is non-empty and does not already end in a separator: ("C:\x",
// "a.exe") and ("C:\x\", "a.exe") both give C:\x\a.exe, and an empty dir gives the name alone.
std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('\\');
  path.append(name);
  return path;
}

void RunGUIAsLoggedInUserWith(const desktopFinder& find_desktop,
                              const base::Result<std::string>& program_dir, const base::Logf& logf) {
  base::Log(logf, "Running GUI as logged in user...");
  // The desktop is looked up first, and its process id becomes the parent of the new program,
  // which is how the program runs as the signed-in user.
  auto pid = find_desktop();
  if (!pid) {
    base::Log(logf, "Failed to find desktop: %v", pid.error());
    base::Log(logf, "Skipping GUI restart");
    return;
  }
  base::Log(logf, "Found desktop process with pid of %v", *pid);
  if (!program_dir) {
    base::Log(logf, "Failed to find the program's own path: %v", program_dir.error());
    return;
  }
  if (base::Error err = winutil::StartProcessAsChild(*pid, JoinPath(*program_dir, kGUIProgram), {})) {
    base::Log(logf, "Failed to start GUI: %v", err);
  }
}

// The deadline is checked only after a failed attempt, so with a 2 s limit and 100 ms pauses a
// locked file is tried about 21 times before the last error is returned; a missing file or folder
// counts as already deleted.
base::Error DeleteExecutableWith(std::string_view path, base::Clock& clock) {
  const std::wstring wpath = base::Utf8ToWide(path);
  const auto start = clock.SteadyNow();
  for (;;) {
    if (::DeleteFileW(wpath.c_str())) return {};
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    // A program that is still exiting keeps its file locked for a moment.
    if (clock.Since(start) >= kDeleteRetryFor) {
      return base::Errorf("removing %s failed: %w", path, base::win::ErrnoError(code));
    }
    clock.Sleep(base::Context::Background(), kDeleteRetryEvery);
  }
}

void DeleteExecutablesIn(std::string_view program_dir, base::Clock& clock, const base::Logf& logf) {
  // Each name is tried whatever happened to the other, and each failure is only logged.
  for (std::string_view name : {kGUIProgram, kDaemonProgram}) {
    if (base::Error err = DeleteExecutableWith(JoinPath(program_dir, name), clock)) {
      base::Log(logf, "deleteExecutable: %v", err);
    }
  }
}

}  // namespace install_internal

namespace {

// The process's whole argument list, as the C runtime splits it.
std::vector<std::string> ProcessArgs() {
  std::vector<std::string> args;
  int argc = 0;
  // A null result leaves the list empty, so the log line still gets written.
  LPWSTR* wargv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  for (int i = 0; wargv && i < argc; ++i) args.push_back(base::WideToUtf8(wargv[i]));
  if (wargv) ::LocalFree(wargv);
  return args;
}

}  // namespace

void runGUIAsLoggedInUser(const base::Logf& logf) {
  install_internal::RunGUIAsLoggedInUserWith([] { return winutil::GetDesktopPID(); },
                                             install_internal::ProgramDir(), logf);
}

void deleteOrvaneExecutables(const base::Logf& logf) {
  auto dir = install_internal::ProgramDir();
  if (!dir) {
    base::Log(logf, "deleteOrvaneExecutables: %v", dir.error());
    return;
  }
  install_internal::DeleteExecutablesIn(*dir, base::RealClock(), logf);
}

base::Error deleteExecutable(std::string_view path) {
  return install_internal::DeleteExecutableWith(path, base::RealClock());
}

base::Error killAllOrvaneGUIProcesses(const base::Logf& logf) {
  return install_internal::KillAllProcessesNamed(install_internal::kGUIProgram, base::RealClock(), logf);
}

// The steps run in this order and never stop early: each failure is logged, and the tray program
// starts last, after the service and the PATH are in place.
void doInstall(const base::Logf& logf) {
  base::Log(logf, "Running Orvane /install (v%v: %q)", version::Long(), ProcessArgs());
  base::Log(logf, "Installing service...");
  if (base::Error err = InstallService()) base::Log(logf, "installService: %v", err);
  base::Log(logf, "Adding Orvane to PATH...");
  if (base::Error err = updatePath(pathEdit::add, logf)) base::Log(logf, "updatePath: %v", err);
  runGUIAsLoggedInUser(logf);
}

// Tray programs are closed before the executables are deleted, since a running program keeps its
// file locked; the deletion's retries cover programs that are still exiting. Every step runs even
// when an earlier one failed.
void doUninstall(const base::Logf& logf) {
  base::Log(logf, "Uninstalling service... (via v%v: %q)", version::Long(), ProcessArgs());
  if (base::Error err = UninstallService()) base::Log(logf, "uninstallService: %v", err);
  base::Log(logf, "Closing Orvane GUI process(es).");
  if (base::Error err = killAllOrvaneGUIProcesses(logf)) base::Log(logf, "killAllOrvaneGUIProcesses: %v", err);
  base::Log(logf, "Deleting Orvane executables.");
  deleteOrvaneExecutables(logf);
  base::Log(logf, "Removing Orvane from PATH...");
  if (base::Error err = updatePath(pathEdit::remove, logf)) base::Log(logf, "updatePath: %v", err);
  wintunDeleteDriver(logf);
}

}  // namespace orvane::ui
