#include "base/win/windows_lean.h"

#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "service_main.h"

namespace orvane::sim {
namespace {

constexpr DWORD kUninstallWinTunControl = 128;

// The full path of this program without its ".exe".
std::wstring ProgramStem() {
  wchar_t buf[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring path(buf, n < MAX_PATH ? n : 0);
  if (path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".exe") == 0) path.resize(path.size() - 4);
  return path;
}

// The Service Control Manager's process is services.exe; a simulator started
// from a console has another parent.
bool StartedByServiceManager() {
  base::win::UniqueHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap.valid()) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD parent = 0;
  for (BOOL ok = ::Process32FirstW(snap.get(), &entry); ok; ok = ::Process32NextW(snap.get(), &entry)) {
    if (entry.th32ProcessID == ::GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  if (parent == 0) return false;
  for (BOOL ok = ::Process32FirstW(snap.get(), &entry); ok; ok = ::Process32NextW(snap.get(), &entry)) {
    if (entry.th32ProcessID == parent) return _wcsicmp(entry.szExeFile, L"services.exe") == 0;
  }
  return false;
}

// The service's log file, opened once before the dispatcher starts. A
// service has no standard error, and the C runtime cannot re-open a stream
// that was never open, so the log goes through this instead.
std::FILE* g_log = nullptr;

void LogLine(const char* text) {
  std::FILE* out = LogFile();
  std::fprintf(out, "orvaned-sim: %s\n", text);
  std::fflush(out);
}

// The one service of this process. ServiceMain, the control handler and the
// stop wait get no context from the system, so they reach it through
// g_service, set before the dispatcher starts and never changed after.
struct Service {
  const simulatorRun* run = nullptr;
  SERVICE_STATUS_HANDLE status = nullptr;
  base::win::UniqueHandle stop;
  int exit_code = 0;

  void Report(DWORD state, DWORD exit = 0) {
    SERVICE_STATUS s{};
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    if (exit != 0) {
      s.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
      s.dwServiceSpecificExitCode = exit;
    }
    s.dwWaitHint = (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) ? 10000 : 0;
    ::SetServiceStatus(status, &s);
  }
};
Service* g_service = nullptr;

// Called by the simulator once it listens.
void WaitForServiceStop() {
  g_service->Report(SERVICE_RUNNING);
  ::WaitForSingleObject(g_service->stop.get(), INFINITE);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) noexcept {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      g_service->Report(SERVICE_STOP_PENDING);
      ::SetEvent(g_service->stop.get());
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    case kUninstallWinTunControl:
      // The daemon removes the driver here; the simulator has none.
      LogLine("control 128: tunnel driver removal requested");
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
  Service& svc = *g_service;
  svc.status = ::RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Handler, nullptr);
  if (svc.status == nullptr) return;
  svc.Report(SERVICE_START_PENDING);
  LogLine("running as a service");
  svc.exit_code = (*svc.run)(WaitForServiceStop);
  svc.Report(SERVICE_STOPPED, static_cast<DWORD>(svc.exit_code));
}

}  // namespace

std::optional<int> RunAsServiceIfStarted(const simulatorRun& run) {
  if (!StartedByServiceManager()) return std::nullopt;
  const std::wstring log = ProgramStem() + L".log";
  g_log = ::_wfopen(log.c_str(), L"a");
  Service svc;
  svc.run = &run;
  svc.stop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  g_service = &svc;
  wchar_t name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
  if (!::StartServiceCtrlDispatcherW(table)) {
    std::fprintf(LogFile(), "orvaned-sim: service dispatcher failed: error %lu\n", ::GetLastError());
    return 1;
  }
  return svc.exit_code;
}

std::FILE* LogFile() { return g_log != nullptr ? g_log : stderr; }

std::string ServiceScenarioPath() {
  const std::wstring path = ProgramStem() + L".scenario.json";
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "";
  return base::WideToUtf8(path);
}

}  // namespace orvane::sim
