// Closing running tray programs before their files are deleted (/uninstall).
#include "base/win/windows_lean.h"

#include <tlhelp32.h>

#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/strings.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "util/winutil/privilege.h"
#include "win/ui/setup/install_internal.h"

namespace orvane::ui::install_internal {
namespace {

struct processEntry {
  DWORD pid;
  std::string exe;
};

// Running processes whose executable file name, lower-cased, is `name`,
// leaving out the calling process: the verb itself runs as orvane-ipn.exe
// and must live to finish the uninstall.
base::Result<std::vector<processEntry>> ProcessesNamed(const std::string& name) {
  base::win::UniqueHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap.valid()) return base::Fail(base::Errorf("error enumerating processes: %v", base::win::LastError()));
  std::vector<processEntry> found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL ok = ::Process32FirstW(snap.get(), &entry); ok; ok = ::Process32NextW(snap.get(), &entry)) {
    std::string exe = base::WideToUtf8(entry.szExeFile);
    if (entry.th32ProcessID != self && base::AsciiLower(exe) == name) found.push_back({entry.th32ProcessID, std::move(exe)});
  }
  if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) {
    return base::Fail(base::Errorf("error enumerating processes: %v", base::win::ErrnoError(code)));
  }
  return found;
}

base::Error KillProcess(DWORD pid) {
  base::win::UniqueHandle h(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (!h.valid()) return base::win::LastError();
  if (!::TerminateProcess(h.get(), 1)) return base::win::LastError();
  return {};
}

base::Error KillOnThisThread(const std::string& name, base::Clock& clock, const base::Logf& logf) {
  winutil::ScopedSelfImpersonation impersonation;
  if (base::Error err = impersonation.Start()) return err;
  // Terminating another user's copy needs the debug privilege.
  if (base::Error err = winutil::EnableCurrentThreadPrivilege("SeDebugPrivilege")) return err;

  auto procs = ProcessesNamed(name);
  if (!procs) return procs.error();
  for (const processEntry& p : *procs) {
    if (base::Error err = KillProcess(p.pid)) {
      base::Log(logf, "killProcess(%d %q) failed: %v", p.pid, p.exe, err);
    } else {
      base::Log(logf, "Killed pid %d (%q).", p.pid, p.exe);
    }
  }
  if (procs->empty()) {
    base::Log(logf, "No old processes running.");
    return {};
  }
  for (int check = 1; check <= kProcessChecks; ++check) {
    auto left = ProcessesNamed(name);
    if (!left) return left.error();
    if (left->empty()) {
      base::Log(logf, "Old processes gone.");
      return {};
    }
    for (const processEntry& p : *left) base::Log(logf, "Old process %v (%q) still running.", p.pid, p.exe);
    clock.Sleep(base::Context::Background(), kProcessCheckWait);
  }
  return base::Error("failed to stop processes");
}

}  // namespace

base::Error KillAllProcessesNamed(std::string_view exe_name, base::Clock& clock, const base::Logf& logf) {
  const std::string name = base::AsciiLower(exe_name);
  base::Error result;
  // Impersonation and the enabled privilege belong to a thread: a thread of
  // our own keeps them from the caller's.
  std::thread worker([&] { result = KillOnThisThread(name, clock, logf); });
  worker.join();
  return result;
}

}  // namespace orvane::ui::install_internal
