// The installer's whole cycle under Wine: a test install folder with the
// real orvane-ipn.exe, the daemon simulator as orvaned.exe and a stand-in
// driver library; /install registers and starts the service "Orvane" and
// adds the PATH entry, the tray program it restarts in the desktop connects
// over the real pipe; /uninstallwintun reaches the daemon; /uninstall takes
// everything away again. Each verb runs twice, the second run changing
// nothing further.
#include <gtest/gtest.h>

#include "base/win/windows_lean.h"

#include <tlhelp32.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/process.h"
#include "e2e/win32/tray_shell.h"
#include "e2e/win32/wait.h"
#include "win/ui/service/sc_handle.h"

namespace orvane::e2e::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::win::UniqueHandle;
using base::win::UniqueHkey;
using ui::UniqueScHandle;
using win32::BuildTreePath;
using win32::PollUntil;
using win32::Process;
using win32::ProcessOptions;

// The machine-wide environment key; PATH lives in its "Path" value.
constexpr const wchar_t* kEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// The exact suffix /install is expected to append to the machine PATH and /uninstall to remove.
constexpr const char* kEntry = ";%PROGRAMFILES(X86)%\\Orvane IPN";
constexpr const char* kConnectedTip = "Orvane: Connected. Right click for options.";

std::string Utf8(const fs::path& p) { return base::WideToUtf8(p.wstring()); }

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Restarting the search one character after each hit counts overlapping matches, e.g. "aa" in
  // "aaa" counts 2.
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// The machine PATH exactly as stored.
struct RawValue {
  DWORD type = 0;
  std::vector<BYTE> bytes;
  bool operator==(const RawValue&) const = default;
  // Registry string data may end in one or more NUL characters; they are trimmed so the text
  // compares equal to the installer's printed PATH.
  std::string Text() const {
    std::wstring w(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    while (!w.empty() && w.back() == L'\0') w.pop_back();
    return base::WideToUtf8(w);
  }
};

RawValue MachinePath() {
  RawValue v;
  DWORD size = 0;
  ::RegGetValueW(HKEY_LOCAL_MACHINE, kEnvironmentKey, L"Path", RRF_RT_ANY | RRF_NOEXPAND, &v.type, nullptr, &size);
  v.bytes.resize(size);
  EXPECT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, kEnvironmentKey, L"Path", RRF_RT_ANY | RRF_NOEXPAND, &v.type,
                           v.bytes.data(), &size),
            ERROR_SUCCESS);
  // The second resize trims to the size actually returned, so two reads of an unchanged value
  // compare equal byte for byte.
  v.bytes.resize(size);
  return v;
}

// Writes back both the original type and the original bytes, so even a REG_SZ or REG_EXPAND_SZ
// change is undone; it returns quietly if the key cannot be opened for writing.
void RestoreMachinePath(const RawValue& v) {
  UniqueHkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_SET_VALUE, key.receive()) != ERROR_SUCCESS) return;
  ::RegSetValueExW(key.get(), L"Path", 0, v.type, v.bytes.data(), static_cast<DWORD>(v.bytes.size()));
}

UniqueScHandle Scm() { return UniqueScHandle(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)); }

// The service's current state; 0 when it cannot be opened (with the reason).
DWORD ServiceState(DWORD* open_error = nullptr) {
  // SERVICE_STOPPED and every other service state are nonzero, so 0 unambiguously means the
  // service could not be opened or queried.
  UniqueScHandle scm = Scm();
  UniqueScHandle svc(::OpenServiceW(scm.get(), L"Orvane", SERVICE_QUERY_STATUS));
  if (!svc) {
    if (open_error) *open_error = ::GetLastError();
    return 0;
  }
  SERVICE_STATUS st{};
  if (!::QueryServiceStatus(svc.get(), &st)) return 0;
  return st.dwCurrentState;
}

::testing::AssertionResult WaitForServiceState(DWORD state) {
  // The format shows the state as a number, e.g. SERVICE_RUNNING appears as 4 in a timeout
  // message.
  return PollUntil(20s, base::Sprintf("the service \"Orvane\" in state %d", static_cast<int>(state)),
                   [&] { return ServiceState() == state; });
}

struct ServiceConfig {
  DWORD type = 0, start = 0, error_control = 0;
  std::string binary, display, account, description;
};

base::Result<ServiceConfig> ReadServiceConfig() {
  UniqueScHandle scm = Scm();
  // The first QueryServiceConfigW call with no buffer only reports the needed size in bytes; the
  // strings it returns point inside buf, so buf must outlive the conversions.
  UniqueScHandle svc(::OpenServiceW(scm.get(), L"Orvane", SERVICE_QUERY_CONFIG));
  if (!svc) return base::Fail(base::win::LastError());
  DWORD needed = 0;
  ::QueryServiceConfigW(svc.get(), nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  auto* q = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buf.data());
  if (!::QueryServiceConfigW(svc.get(), q, needed, &needed)) return base::Fail(base::win::LastError());
  ServiceConfig c{q->dwServiceType, q->dwStartType, q->dwErrorControl, base::WideToUtf8(q->lpBinaryPathName),
                  base::WideToUtf8(q->lpDisplayName),
                  q->lpServiceStartName ? base::WideToUtf8(q->lpServiceStartName) : ""};
  needed = 0;
  ::QueryServiceConfig2W(svc.get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
  // The extra struct size keeps the buffer at least large enough for the SERVICE_DESCRIPTIONW
  // header even if the sizing call reports zero.
  std::vector<BYTE> dbuf(needed + sizeof(SERVICE_DESCRIPTIONW));
  auto* d = reinterpret_cast<SERVICE_DESCRIPTIONW*>(dbuf.data());
  // A missing or null description leaves c.description empty instead of failing the whole read.
  if (::QueryServiceConfig2W(svc.get(), SERVICE_CONFIG_DESCRIPTION, dbuf.data(), static_cast<DWORD>(dbuf.size()),
                             &needed) &&
      d->lpDescription) {
    c.description = base::WideToUtf8(d->lpDescription);
  }
  return c;
}

// Stops and deletes a service "Orvane" a failed earlier run left behind.
void RemoveLeftoverService() {
  // The stop is sent before the delete, and each is tried whether or not the other succeeds.
  UniqueScHandle scm = Scm();
  UniqueScHandle svc(::OpenServiceW(scm.get(), L"Orvane", SERVICE_ALL_ACCESS));
  if (!svc) return;
  SERVICE_STATUS st{};
  ::ControlService(svc.get(), SERVICE_CONTROL_STOP, &st);
  ::DeleteService(svc.get());
  // The SCM removes a service marked for deletion only once every handle to it is closed, so this
  // handle must be released before the poll below can see the service gone.
  svc.reset();
  // Cleanup before the test: the test's own checks report a service left over.
  (void)PollUntil(20s, "the service \"Orvane\" to be gone", [&] { return ServiceState() == 0; });
}

// Processes named orvane-ipn.exe whose parent is `parent`.
std::vector<DWORD> TrayChildrenOf(DWORD parent) {
  // A process snapshot gives parent IDs; the executable name is compared case-insensitively.
  std::vector<DWORD> out;
  UniqueHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  for (BOOL ok = ::Process32FirstW(snap.get(), &e); ok; ok = ::Process32NextW(snap.get(), &e)) {
    if (e.th32ParentProcessID == parent && _wcsicmp(e.szExeFile, L"orvane-ipn.exe") == 0) {
      out.push_back(e.th32ProcessID);
    }
  }
  return out;
}

// The desktop shell as the installer finds it (GetShellWindow): Wine has
// none, so the test registers a window of its own, on a thread that pumps
// messages so that broadcasts to it are answered. Programs started "as a
// child of the desktop" become children of the test.
class StandInShell {
 public:
  // The window must be created on the thread that pumps its messages, because a window's messages
  // go to the thread that created it.
  StandInShell() {
    std::promise<bool> ready;
    auto set = ready.get_future();
    // Capturing ready by reference is valid only because the constructor blocks on set.get() until
    // set_value has run. hwnd_ and thread_id_ are written here before set_value, so the
    // constructor and destructor see them once the future is ready.
    thread_ = std::jthread([this, &ready] {
      hwnd_ = ::CreateWindowExW(0, L"STATIC", L"stand-in shell", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                nullptr);
      thread_id_ = ::GetCurrentThreadId();
      // Not declared by the SDK headers, exported by user32 on Windows and Wine.
      using SetShellWindowFn = BOOL(WINAPI*)(HWND);
      auto set_shell = reinterpret_cast<SetShellWindowFn>(
          reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
      // ok is true only if the window exists, SetShellWindow was found and it accepted the window;
      // set_shell is not called when either of the first two fails.
      ready.set_value(hwnd_ != nullptr && set_shell != nullptr && set_shell(hwnd_));
      MSG msg;
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
      ::DestroyWindow(hwnd_);
    });
    ok_ = set.get();
  }
  // WM_QUIT makes GetMessageW return 0, ending the loop; the window is then destroyed on its own
  // thread before join returns.
  ~StandInShell() {
    ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool ok() const { return ok_; }

 private:
  HWND hwnd_ = nullptr;
  DWORD thread_id_ = 0;
  bool ok_ = false;
  std::jthread thread_;
};

class SetupCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A leftover service is removed before PATH is read, so the baseline and the assertion below
    // describe a clean machine.
    RemoveLeftoverService();
    path_before_ = MachinePath();
    ASSERT_EQ(path_before_.Text().find("Orvane"), std::string::npos) << "a PATH entry left by an earlier run";

    // The process ID in the folder name keeps parallel runs apart; the space in the name is why
    // the service binary path is expected to be quoted.
    dir_ = fs::temp_directory_path() / ("Orvane IPN e2e-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(BuildTreePath(L"bin\\orvane-ipn.exe"), dir_ / "orvane-ipn.exe");
    fs::copy_file(BuildTreePath(L"bin\\orvaned-sim.exe"), dir_ / "orvaned.exe");
    fs::copy_file(BuildTreePath(L"tests\\ui setup programs\\wintun.dll"), dir_ / "wintun.dll");
    // The folder holds the real tray program, the simulated daemon under the installed daemon's
    // name, the driver library and the daemon's scenario file.
    fs::copy_file(BuildTreePath(L"tests\\setup-cycle-installed.json"), dir_ / "orvaned.scenario.json");
  }

  void TearDown() override {
    // Tray programs started by /install are children of this process through StandInShell; they
    // are ended first so that they release files in dir_ before it is deleted.
    for (DWORD pid : TrayChildrenOf(::GetCurrentProcessId())) {
      UniqueHandle h(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
      ::TerminateProcess(h.get(), 1);
      ::WaitForSingleObject(h.get(), 5000);
    }
    RemoveLeftoverService();
    // PATH is written back only when it differs, so a passing run leaves the registry value
    // untouched.
    if (MachinePath() != path_before_) RestoreMachinePath(path_before_);
    std::error_code ec;
    // The error_code overload does not throw, so a file that is still locked cannot turn cleanup
    // into a failure.
    fs::remove_all(dir_, ec);
  }

  // Runs the installed orvane-ipn.exe with one verb; gives its output lines
  // without the removal's back-off lines (their delays are random).
  std::vector<std::string> RunVerb(const std::wstring& verb) {
    // The process runs from the installed copy in dir_, which is why the verbs print and act on
    // that path.
    auto p = Process::Start((dir_ / "orvane-ipn.exe").wstring(), ProcessOptions{.args = {verb}});
    EXPECT_TRUE(p) << p.error().message();
    if (!p) return {};
    auto code = (*p)->WaitForExit(60s);
    // Both a timeout and a nonzero exit code count as a failure, while the output is still
    // returned for the checks that follow.
    EXPECT_TRUE(code && *code == 0) << (code ? base::Sprintf("exit %d", *code) : code.error().message());
    std::vector<std::string> lines;
    for (const std::string& l : (*p)->Lines()) {
      if (!l.starts_with("uninstall: [v1] backoff: ")) lines.push_back(l);
    }
    return lines;
  }

  std::string Exe() const { return Utf8(dir_ / "orvane-ipn.exe"); }
  std::string DaemonLog() const { return ReadFile(dir_ / "orvaned.log"); }

  fs::path dir_;
  RawValue path_before_;
};

TEST_F(SetupCycleTest, InstallConnectsTheTrayAndUninstallTakesEverythingAway) {
  auto tray = win32::StandInTray::Start();
  ASSERT_TRUE(tray) << tray.error().message();
  StandInShell shell;
  ASSERT_TRUE(shell.ok()) << "no shell window could be set";
  const std::string path_text = path_before_.Text();
  // path_installed is the old PATH with kEntry appended, e.g. "C:\x" becomes
  // "C:\x;%PROGRAMFILES(X86)%\Orvane IPN".
  const std::string path_installed = path_text + kEntry;
  const DWORD self = ::GetCurrentProcessId();

  // ---- /install -----------------------------------------------------------
  std::vector<std::string> lines = RunVerb(L"/install");
  // One header line that carries the version and command line, followed by the six fixed lines
  // compared below.
  ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("Running Orvane /install (v")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(base::Sprintf(": [%q \"/install\"])", Exe()))) << lines[0];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{
                "Installing service...",
                "Adding Orvane to PATH...",
                base::Sprintf("Path was: %#q", path_text),
                base::Sprintf("Updating Path to %#q", path_installed),
                "Running GUI as logged in user...",
                base::Sprintf("Found desktop process with pid of %d", self),
            }));

  // The configuration is read only after the service runs, so a service still being created does
  // not fail the read.
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING));
  auto config = ReadServiceConfig();
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(config->start, static_cast<DWORD>(SERVICE_AUTO_START));
  EXPECT_EQ(config->error_control, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
  // The binary path is stored quoted because the install folder name contains a space.
  EXPECT_EQ(config->binary, "\"" + Utf8(dir_ / "orvaned.exe") + "\"");
  EXPECT_EQ(config->display, "Orvane");
  EXPECT_EQ(config->account, "LocalSystem");
  EXPECT_EQ(config->description, "Connects this computer to others on the Orvane network.");
  // REG_EXPAND_SZ keeps %PROGRAMFILES(X86)% expandable when PATH is used.
  EXPECT_EQ(MachinePath().type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(MachinePath().Text(), path_installed);

  // The tray program restarted in the desktop connects to the installed
  // daemon over the real pipe.
  std::vector<DWORD> trays;
  // The lambda assigns trays on every poll, so after success the vector holds exactly the children
  // seen last.
  ASSERT_TRUE(PollUntil(20s, "the tray program started by /install", [&] { return !(trays = TrayChildrenOf(self)).empty(); }));
  ASSERT_EQ(trays.size(), 1u);
  const DWORD tray_pid = trays[0];
  // The connected tooltip appears only once the tray program has reached the daemon, and version 4
  // shows that the icon was registered with its version.
  auto icon = (*tray)->WaitForIcon(tray_pid, [](const win32::ShellIcon& i) {
    return i.version == 4 && i.tool_tip == kConnectedTip;
  });
  ASSERT_TRUE(icon) << icon.error().message() << "\ndaemon log:\n" << DaemonLog();
  // RightClick returns an error value, so a falsy result means success.
  ASSERT_FALSE((*tray)->RightClick(*icon));
  auto menu_window = win32::WaitForPopupMenu(tray_pid);
  ASSERT_TRUE(menu_window) << menu_window.error().message();
  auto menu = win32::ReadPopupMenu(*menu_window);
  ASSERT_TRUE(menu) << menu.error().message();
  auto connected = std::find_if(menu->begin(), menu->end(), [](const win32::MenuItem& m) { return m.text == "Connected"; });
  ASSERT_NE(connected, menu->end()) << win32::DescribeMenu(*menu);
  // The "Connected" entry is a status line, shown but not choosable.
  EXPECT_FALSE(connected->enabled);
  // Closing the menu keeps it from catching clicks later in the test.
  EXPECT_FALSE(win32::CloseMenus(tray_pid));

  // ---- /uninstallwintun: the running daemon takes the request; a stopped
  // one is started for it -----------------------------------------------------
  EXPECT_EQ(RunVerb(L"/uninstallwintun"), std::vector<std::string>{});
  // A count of exactly one shows that the running daemon received the request once and that the
  // verb printed nothing of its own.
  EXPECT_EQ(Count(DaemonLog(), "control 128: tunnel driver removal requested"), 1u) << DaemonLog();
  {
    // The handle is opened with SERVICE_STOP only and is closed at the end of the block, before
    // the state is polled.
    UniqueScHandle scm = Scm();
    UniqueScHandle svc(::OpenServiceW(scm.get(), L"Orvane", SERVICE_STOP));
    SERVICE_STATUS st{};
    ASSERT_TRUE(::ControlService(svc.get(), SERVICE_CONTROL_STOP, &st)) << base::win::LastError().message();
  }
  ASSERT_TRUE(WaitForServiceState(SERVICE_STOPPED));
  // With the service stopped, the second count and the running state show that the verb started
  // the daemon to deliver the request.
  EXPECT_EQ(RunVerb(L"/uninstallwintun"), std::vector<std::string>{});
  EXPECT_EQ(Count(DaemonLog(), "control 128: tunnel driver removal requested"), 2u) << DaemonLog();
  EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_RUNNING));
  // The library writes this log only when it is called, so its absence shows that removal went
  // through the daemon.
  EXPECT_FALSE(fs::exists(dir_ / "wintun-calls.log")) << "the daemon took the request; the library was not used";

  // ---- /install again: the service is made anew, the PATH left alone -------
  lines = RunVerb(L"/install");
  ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 5),
            (std::vector<std::string>{"Installing service...", "Adding Orvane to PATH...",
                                      base::Sprintf("Path was: %#q", path_installed), "Path doesn't need changes."}));
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING));
  EXPECT_EQ(MachinePath().Text(), path_installed);
  // The second tray program finds the first running and ends.
  ASSERT_TRUE(PollUntil(20s, "only the first tray program left",
                        [&] { return TrayChildrenOf(self) == std::vector<DWORD>{tray_pid}; }));

  // ---- /uninstall ----------------------------------------------------------
  lines = RunVerb(L"/uninstall");
  // The executable path appears unquoted here, unlike in the header line.
  const std::string self_delete_failure =
      base::Sprintf("deleteExecutable: removing %s failed: %v", Exe(), base::win::ErrnoError(ERROR_ACCESS_DENIED));
  const std::string no_service =
      base::Sprintf("OpenService failed: %v", base::win::ErrnoError(ERROR_SERVICE_DOES_NOT_EXIST));
  // The number of "Old process" lines between the kill and "Old processes gone." varies, so the
  // tail is matched from that line on.
  ASSERT_GE(lines.size(), 13u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("Uninstalling service... (via v")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(base::Sprintf(": [%q \"/uninstall\"])", Exe()))) << lines[0];
  EXPECT_EQ(lines[1], "Closing Orvane GUI process(es).");
  EXPECT_EQ(lines[2], base::Sprintf("Killed pid %d (%q).", tray_pid, "orvane-ipn.exe"));
  // Then, while the tray program is still exiting, "Old process ..." lines.
  const auto gone = std::find(lines.begin(), lines.end(), "Old processes gone.");
  ASSERT_NE(gone, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(gone + 1, lines.end()),
            (std::vector<std::string>{
                "Deleting Orvane executables.",
                // The verb runs from the file it would delete; Windows
                // refuses that as Wine does, and the installer removes it.
                self_delete_failure,
                "Removing Orvane from PATH...",
                base::Sprintf("Path was: %#q", path_installed),
                base::Sprintf("Updating Path to %#q", path_text),
                no_service,
                "Removing wintun driver...",
                "wintun: deleting the driver",
                "Uninstall: <nil>",
            }));
  // The open error tells a deleted service apart from one that exists but cannot be opened.
  DWORD open_error = 0;
  EXPECT_EQ(ServiceState(&open_error), 0u);
  EXPECT_EQ(open_error, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  // RawValue equality compares type and bytes, so trailing NULs and the value type must also come
  // back unchanged.
  EXPECT_EQ(MachinePath(), path_before_) << "PATH back byte for byte";
  EXPECT_EQ(TrayChildrenOf(self), std::vector<DWORD>{});
  EXPECT_FALSE(fs::exists(dir_ / "orvaned.exe"));
  // The library is called in this order: logger set, driver deleted, logger cleared.
  EXPECT_EQ(ReadFile(dir_ / "wintun-calls.log"), "WintunSetLogger(set)\nWintunDeleteDriver\nWintunSetLogger(null)\n");
  // Each of the three stops writes one "stopping" line to the daemon log.
  EXPECT_EQ(Count(DaemonLog(), "stopping"), 3u) << "stopped by the test, the reinstall and the uninstall";

  // ---- /uninstall again: nothing left to do but the same reports -----------
  lines = RunVerb(L"/uninstall");
  // One header line followed by eleven fixed lines: with no tray running and nothing installed,
  // only the reports remain.
  ASSERT_EQ(lines.size(), 12u) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{
                "Closing Orvane GUI process(es).",
                "No old processes running.",
                "Deleting Orvane executables.",
                self_delete_failure,
                "Removing Orvane from PATH...",
                base::Sprintf("Path was: %#q", path_text),
                "Path doesn't need changes.",
                no_service,
                "Removing wintun driver...",
                "wintun: deleting the driver",
                "Uninstall: <nil>",
            }));
  EXPECT_EQ(MachinePath(), path_before_);
}

}  // namespace
}  // namespace orvane::e2e::setup
