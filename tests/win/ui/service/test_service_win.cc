// A small Windows service for the service-control tests, installed under the
// daemon's program name. Its behaviour comes from options on its own command
// line (the service's binary path):
//   (none)          reports running at once; answers stop, pause, continue
//                   and the private control code 128
//   --slow-start    stays start-pending until the release event is set
//   --slow-stop     on stop stays stop-pending until the release event is set
//   --exit-at-once  reports stopped at once, without ever running
//   --exit-when-released  reports start-pending, then stopped once the
//                   release event is set, without ever running
//   --die-on-128    ends its process inside the handler of control code 128,
//                   leaving the SCM without an answer
// The release event is "Global\OrvaneTestServiceRelease-<service name>".
// Each start and each control it handles is appended as one line ("start",
// "stop", "pause", "continue", "control 128") to "<service name>.events" next
// to the program, before the control is answered, so a test that sees
// ControlService return can read the line.
#include "base/win/windows_lean.h"

#include <cwchar>
#include <string>

namespace {

struct Options {
  bool slow_start = false;
  bool slow_stop = false;
  bool exit_at_once = false;
  bool exit_when_released = false;
  bool die_on_128 = false;
};

class TestService {
 public:
  explicit TestService(const Options& options) : options_(options) {}

  void Main(DWORD argc, wchar_t** argv) {
    name_ = argc > 0 ? argv[0] : L"";
    status_handle_ = ::RegisterServiceCtrlHandlerExW(name_.c_str(), &TestService::Handler, this);
    if (status_handle_ == nullptr) return;
    release_ = ::CreateEventW(nullptr, TRUE, FALSE,
                              (L"Global\\OrvaneTestServiceRelease-" + name_).c_str());
    stop_requested_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Record(L"start");

    if (options_.exit_at_once) {
      Report(SERVICE_STOPPED, 0);
      return;
    }
    if (options_.exit_when_released) {
      Report(SERVICE_START_PENDING, 0);
      ::WaitForSingleObject(release_, INFINITE);
      Report(SERVICE_STOPPED, 0);
      return;
    }
    if (options_.slow_start) {
      Report(SERVICE_START_PENDING, 0);
      ::WaitForSingleObject(release_, INFINITE);
    }
    Report(SERVICE_RUNNING, kAccepted);
    ::WaitForSingleObject(stop_requested_, INFINITE);
    if (options_.slow_stop) {
      ::WaitForSingleObject(release_, INFINITE);
      Report(SERVICE_STOPPED, 0);
    }
  }

 private:
  static constexpr DWORD kAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;

  static DWORD WINAPI Handler(DWORD control, DWORD, void*, void* context) noexcept {
    return static_cast<TestService*>(context)->Handle(control);
  }

  DWORD Handle(DWORD control) {
    switch (control) {
      case SERVICE_CONTROL_STOP:
        Record(L"stop");
        // Reported from the handler so that the stop control returns with
        // the service already stopped (or stop-pending when asked to dawdle).
        Report(options_.slow_stop ? SERVICE_STOP_PENDING : SERVICE_STOPPED, 0);
        ::SetEvent(stop_requested_);
        return NO_ERROR;
      case SERVICE_CONTROL_PAUSE:
        Record(L"pause");
        Report(SERVICE_PAUSED, kAccepted);
        return NO_ERROR;
      case SERVICE_CONTROL_CONTINUE:
        Record(L"continue");
        Report(SERVICE_RUNNING, kAccepted);
        return NO_ERROR;
      case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
      case 128:
        Record(L"control 128");
        if (options_.die_on_128) ::TerminateProcess(::GetCurrentProcess(), 3);
        return NO_ERROR;
      default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
  }

  void Report(DWORD state, DWORD accepted) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = accepted;
    status.dwWin32ExitCode = NO_ERROR;
    status.dwWaitHint = (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) ? 60000 : 0;
    ::SetServiceStatus(status_handle_, &status);
  }

  void Record(const std::wstring& event) {
    wchar_t exe[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, n);
    path.resize(path.find_last_of(L'\\') + 1);
    path += name_ + L".events";
    HANDLE f = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    std::string line;
    for (wchar_t c : event) line.push_back(static_cast<char>(c));
    line.push_back('\n');
    DWORD written = 0;
    ::WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(f);
  }

  Options options_;
  std::wstring name_;
  SERVICE_STATUS_HANDLE status_handle_ = nullptr;
  HANDLE release_ = nullptr;
  HANDLE stop_requested_ = nullptr;
};

// ServiceMain gets no context argument, so the one service of this process
// is reached through this pointer, set before the dispatcher starts.
TestService* g_service = nullptr;

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) { g_service->Main(argc, argv); }

}  // namespace

int main() {
  const wchar_t* command_line = ::GetCommandLineW();
  Options options;
  options.slow_start = std::wcsstr(command_line, L"--slow-start") != nullptr;
  options.slow_stop = std::wcsstr(command_line, L"--slow-stop") != nullptr;
  options.exit_at_once = std::wcsstr(command_line, L"--exit-at-once") != nullptr;
  options.exit_when_released = std::wcsstr(command_line, L"--exit-when-released") != nullptr;
  options.die_on_128 = std::wcsstr(command_line, L"--die-on-128") != nullptr;
  TestService service(options);
  g_service = &service;
  wchar_t empty_name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{empty_name, &ServiceMain}, {nullptr, nullptr}};
  return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
