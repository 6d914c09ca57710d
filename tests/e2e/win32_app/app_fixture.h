// Running the real orvane-ipn.exe under Wine against the daemon simulator
// (orvaned-sim.exe) over named pipes of the test's own, so that tests never
// meet a daemon or simulator of someone else.
//
// Every helper may be called from any thread of the test.
#pragma once

#include "base/win/windows_lean.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/process.h"
#include "e2e/win32/tray_shell.h"
#include "e2e/win32/wait.h"

namespace orvane::e2e::win32app {

using win32::kDefaultTimeout;
using win32::Process;
using win32::ProcessOptions;

// One request the simulator received on its local API.
struct SimRequest {
  int index = 0;
  std::string method;
  std::string target;
};

// The simulator's control endpoint (HTTP on "<pipe>-control"); one HTTP/1.0
// connection per request, so the simulator closes it after its answer.
class SimControl {
 public:
  explicit SimControl(std::string api_pipe);

  const std::string& pipe() const { return pipe_; }

  // Sends one request and gives the body of a 2xx answer; any other status
  // is an error carrying the status line and body. Waits up to `timeout`
  // for the pipe to exist (the simulator may still be starting).
  [[nodiscard]] base::Result<std::string> Do(std::string_view method, std::string_view path,
                                             std::string_view body = {},
                                             std::chrono::milliseconds timeout = kDefaultTimeout) const;

  // POST /sim/notify: the daemon applies the notification and streams it.
  [[nodiscard]] base::Error Notify(std::string_view notify_json) const;
  // POST /sim/state.
  [[nodiscard]] base::Error SetState(int state) const;
  // GET /sim/requests: every local-API request so far, in order.
  [[nodiscard]] base::Result<std::vector<SimRequest>> Requests() const;
  // GET /sim/requests/N: request N byte for byte.
  [[nodiscard]] base::Result<std::string> Raw(int index) const;
  // Waits until a request of `method` whose target starts with `target`
  // (and whose bytes contain `contains`, when not empty) arrives after the
  // first `after` requests, and gives its raw bytes. The simulator waits on
  // its own request log (GET /sim/wait); nothing polls.
  [[nodiscard]] base::Result<std::string> WaitForRequest(std::string_view method, std::string_view target,
                                                         std::string_view contains = {}, size_t after = 0,
                                                         std::chrono::milliseconds timeout = kDefaultTimeout) const;

 private:
  std::string pipe_;
};

// A pipe name no other test of this machine uses:
// \\.\pipe\orvane-e2e-<tag>-<process id>-<counter>.
std::string NewPipeName(std::string_view tag);

// A new empty directory under the temporary directory for one test's files
// (logs directory, scenario). Left in place for inspection after a failure.
[[nodiscard]] base::Result<std::wstring> NewTestDir(std::string_view tag);

[[nodiscard]] base::Error WriteTextFile(const std::wstring& path, std::string_view content);

std::wstring AppProgram();        // <build>\bin\orvane-ipn.exe
std::wstring SimulatorProgram();  // <build>\bin\orvaned-sim.exe

// Starts orvaned-sim.exe on `pipe` following `scenario_json` (written to
// `dir`) and waits until its control endpoint answers. A start that fails is
// reported on standard error as the harness's and tried again (3 attempts);
// the error after the last says the same.
[[nodiscard]] base::Result<std::unique_ptr<Process>> StartSimulator(const std::string& pipe,
                                                                    std::string_view scenario_json,
                                                                    const std::wstring& dir);

// The program's environment for a test: the daemon on `pipe`, logs under
// `dir`, no log uploads, the update feed on a closed loopback port (nothing
// leaves the machine).
ProcessOptions AppOptions(const std::string& pipe, const std::wstring& dir);

// Waits for the program's tray icon, set up as the shell expects
// (NOTIFYICON_VERSION_4, shown) and showing `tool_tip`. The error carries
// the program's output.
[[nodiscard]] base::Result<win32::ShellIcon> WaitForAppIcon(win32::StandInTray& tray, const Process& app,
                                                            std::string_view tool_tip);

// Right-clicks `icon` until the menu it opens satisfies `ready`, and gives
// that menu, left open. Under load a click can come before the daemon's
// answers have arrived: a menu not ready yet is closed and opened again.
// `what` names the awaited menu in the error, which also describes the last
// menu seen.
[[nodiscard]] base::Result<std::vector<win32::MenuItem>> OpenMenuWhen(
    const win32::StandInTray& tray, const win32::ShellIcon& icon, DWORD pid, std::string_view what,
    const std::function<bool(const std::vector<win32::MenuItem>&)>& ready);

// Whether the Service Control Manager knows a service `name`.
bool ServiceExists(const wchar_t* name);

// Where a test of the real program starts: a directory and a pipe of its
// own, and the stand-in shell.
struct AppTestPlace {
  std::wstring dir;
  std::string pipe;
  std::unique_ptr<win32::StandInTray> tray;
};
// Makes them after checking that no "Orvane" service is installed in the
// prefix (the program would talk to its pipe); `tag` goes into their names.
[[nodiscard]] base::Result<AppTestPlace> PrepareAppTest(std::string_view tag);

}  // namespace orvane::e2e::win32app
