// The real orvane-ipn.exe under Wine against orvaned-sim.exe over real named
// pipes, driven the way the shell and a person do: the stand-in tray reads
// the icon back and clicks it, the popup menu is read and chosen from, and
// message boxes are read and answered.
#include "base/win/windows_lean.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>

#include "app_fixture.h"
#include "base/utf.h"
#include "e2e/win32/icon_match.h"
#include "e2e/win32/msgbox.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/tray_shell.h"
#include "e2e/win32/window_find.h"

namespace orvane::e2e::win32app {
namespace {

using namespace win32;

// Icon groups of the program (dark, light and fallback variants).
constexpr int kUpDark = 2, kDownDark = 4, kWorkingLight = 6, kUpFallback = 8, kWorkingFallback = 9,
              kDownFallback = 10, kTunnelFallback = 15, kTunnelErrorFallback = 16;

constexpr int kNeedsLogin = 2, kNeedsMachineAuth = 3, kStopped = 4, kStarting = 5, kRunning = 6;

// This device and, when `with_exit` is set, a peer offering the default
// routes (an exit node).
std::string NetMap(bool with_exit) {
  std::string exit_peer = with_exit ? R"(
      {"ID": 3, "StableID": "nEXIT", "Name": "exit.orvnet.example.", "User": 7, "Addresses": ["100.64.0.3/32"],
       "AllowedIPs": ["100.64.0.3/32", "0.0.0.0/0", "::/0"], "Online": true, "ComputedName": "exit",
       "ComputedNameWithHost": "exit", "Hostinfo": {"Hostname": "exit"}})"
                                    : "";
  return R"({
    "SelfNode": {"ID": 1, "StableID": "nSELF", "Name": "desk.orvnet.example.", "User": 7,
                 "Addresses": ["100.64.0.1/32"], "Capabilities": [], "ComputedName": "desk",
                 "ComputedNameWithHost": "desk", "Hostinfo": {"Hostname": "desk"}},
    "Expiry": "0001-01-01T00:00:00Z",
    "Addresses": ["100.64.0.1/32"],
    "Peers": [)" + exit_peer + R"(],
    "User": 7,
    "UserProfiles": {"7": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana", "ProfilePicURL": "", "Roles": []}}
  })";
}

// Logged in and disconnected; PATCH WantRunning moves the simulator between
// Stopped and Running.
std::string Scenario(int state, bool want_running) {
  return std::string(R"({"State": )") + std::to_string(state) + R"(,
  "Prefs": {"ControlURL": "https://control.orvane.example", "RouteAll": true, "AllowSingleHosts": true,
            "ExitNodeID": "", "CorpDNS": true, "WantRunning": )" +
         (want_running ? "true" : "false") + R"(, "ShieldsUp": false, "NotepadURLs": false,
            "ForceDaemon": false, "Config": {"LoginName": "ana@example.com"}},
  "NetMap": )" + NetMap(true) + R"(,
  "Profiles": [{"ID": "p1", "Name": "ana@example.com", "Key": "profile-p1",
                "UserProfile": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana", "ProfilePicURL": "", "Roles": []},
                "NodeID": "nSELF", "LocalUserID": "S-1-5-21-1000", "ControlURL": ""}]
})";
}

// The taskbar theme value the program reads on every icon update; restored
// when the test ends, since the registry is the Wine prefix's.
class ThemeValue {
 public:
  static constexpr wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  static constexpr wchar_t kValue[] = L"SystemUsesLightTheme";

  ThemeValue() { saved_ = Read(); }
  ~ThemeValue() { Set(saved_); }

  // Empty: the value is removed (theme unknown).
  static void Set(std::optional<DWORD> v) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)) {
      ADD_FAILURE() << "cannot open the theme key";
      return;
    }
    if (v) {
      ::RegSetValueExW(key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*v), sizeof(DWORD));
    } else {
      ::RegDeleteValueW(key, kValue);
    }
    ::RegCloseKey(key);
  }

 private:
  static std::optional<DWORD> Read() {
    DWORD v = 0, size = sizeof v;
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr, &v, &size)) return std::nullopt;
    return v;
  }
  std::optional<DWORD> saved_;
};

bool IsWindows7() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto fn = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  return fn && fn(&v) == 0 && v.dwMajorVersion == 6 && v.dwMinorVersion == 1;
}

// The menu's own rows, without the contents of the account, devices and
// exit-node sections (their own tests read those). The account section's row
// carries the current profile's name.
std::string DescribeMainRows(std::vector<MenuItem> items) {
  for (MenuItem& item : items) {
    if (item.text != "Preferences" && item.text != "Debug") item.submenu.clear();
  }
  return DescribeMenu(items);
}

class AppE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto place = PrepareAppTest("app");
    ASSERT_TRUE(place) << place.error().message();
    dir_ = std::move(place->dir);
    pipe_ = std::move(place->pipe);
    tray_ = std::move(place->tray);
  }

  void TearDown() override {
    if (app_) {
      (void)CloseMenus(app_->pid());
      app_.reset();  // ends the program
    }
    sim_.reset();
    tray_.reset();
  }

  void StartSim(const std::string& scenario) {
    auto sim = StartSimulator(pipe_, scenario, dir_);
    ASSERT_TRUE(sim) << sim.error().message();
    sim_ = std::move(*sim);
    ctl_.emplace(pipe_);
  }

  // Starts the program and waits for its icon, set up as the shell expects
  // (NOTIFYICON_VERSION_4) and showing `tool_tip`.
  void StartApp(std::string_view tool_tip) {
    auto app = Process::Start(AppProgram(), AppOptions(pipe_, dir_));
    ASSERT_TRUE(app) << app.error().message();
    app_ = std::move(*app);
    auto icon = WaitForAppIcon(*tray_, *app_, tool_tip);
    ASSERT_TRUE(icon) << icon.error().message();
    icon_ = *icon;
  }

  // Waits until the icon shows `tool_tip`, the picture of icon group
  // `group` and, when given, a balloon titled `balloon_title` (empty: a
  // withdrawn balloon), and gives the icon.
  ShellIcon WaitForStatus(std::string_view tool_tip, int group, const char* balloon_title = nullptr) {
    int seen_group = 0;
    ShellPicture seen;
    auto icon = tray_->WaitForIcon(app_->pid(), [&](const ShellIcon& i) {
      if (i.tool_tip != tool_tip) return false;
      if (balloon_title && (!i.balloon || i.balloon->title != balloon_title)) return false;
      if (i.picture != seen) {
        seen = i.picture;
        auto g = MatchIconGroup(AppProgram(), i.picture);
        seen_group = g ? *g : 0;
      }
      return seen_group == group;
    });
    EXPECT_TRUE(icon) << icon.error().message() << "\nlast picture: group " << seen_group << "\nprogram output:\n"
                      << app_->Output();
    return icon ? *icon : ShellIcon{};
  }

  std::vector<MenuItem> OpenMenu() {
    if (base::Error err = tray_->RightClick(icon_)) {
      ADD_FAILURE() << err.message();
      return {};
    }
    auto window = WaitForPopupMenu(app_->pid());
    if (!window) {
      ADD_FAILURE() << window.error().message() << "\nprogram output:\n" << app_->Output();
      return {};
    }
    auto items = ReadPopupMenu(*window);
    if (!items) {
      ADD_FAILURE() << items.error().message();
      return {};
    }
    return *items;
  }

  void CloseMenu() {
    base::Error err = CloseMenus(app_->pid());
    EXPECT_FALSE(err) << err.message();
  }

  std::wstring dir_;
  std::string pipe_;
  std::unique_ptr<StandInTray> tray_;
  std::unique_ptr<Process> sim_;
  std::optional<SimControl> ctl_;
  std::unique_ptr<Process> app_;
  ShellIcon icon_;
};

TEST_F(AppE2ETest, IconPictureToolTipAndBalloonFollowTheBackendStateAndTheme) {
  ThemeValue theme;
  ThemeValue::Set(std::nullopt);
  StartSim(Scenario(kStopped, false));
  StartApp("Orvane: Disconnected. Click to connect.");

  struct Row {
    const char* name;
    int state;
    std::optional<DWORD> light_taskbar;  // SystemUsesLightTheme; none: unknown
    int group;
    const char* tool_tip;
    const char* balloon_title;  // null: the balloon is left as it was
    const char* balloon_text;
  };
  const Row rows[] = {
      {"NeedsLogin", kNeedsLogin, std::nullopt, kDownFallback, "Orvane: Please log in.",
       "Orvane Authentication Needed", "Click the Orvane icon to log in."},
      {"NeedsMachineAuth", kNeedsMachineAuth, std::nullopt, kWorkingFallback,
       "Orvane: Server has not approved this device.", "Admin Approval Needed",
       "Your network admin needs to approve this computer to connect to the network."},
      {"Stopped, light taskbar", kStopped, 1, kDownDark, "Orvane: Disconnected. Click to connect.", "", ""},
      {"Starting, dark taskbar", kStarting, 0, kWorkingLight, "Orvane: Connecting...", "", ""},
      {"Running, light taskbar", kRunning, 1, kUpDark, "Orvane: Connected. Right click for options.", nullptr, nullptr},
      {"Stopped, theme unknown", kStopped, std::nullopt, kDownFallback, "Orvane: Disconnected. Click to connect.", "",
       ""},
      {"Running, theme unknown", kRunning, std::nullopt, kUpFallback, "Orvane: Connected. Right click for options.",
       nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ThemeValue::Set(row.light_taskbar);
    ASSERT_FALSE(ctl_->SetState(row.state));
    ShellIcon icon = WaitForStatus(row.tool_tip, row.group, row.balloon_title);
    EXPECT_FALSE(icon.hidden);
    if (row.balloon_title) {
      ASSERT_TRUE(icon.balloon.has_value());
      EXPECT_EQ(icon.balloon->title, row.balloon_title);
      EXPECT_EQ(icon.balloon->text, row.balloon_text);
      EXPECT_EQ(icon.balloon->flags & 0xF, static_cast<uint32_t>(NIIF_NONE)) << "balloons carry no icon";
    }
  }

  // An exit node in use gives the tunnel picture; when it leaves the map the
  // user is told once and the picture shows the error.
  ShellIcon before = tray_->Icons().front();
  ASSERT_FALSE(ctl_->Notify(std::string(R"({"Prefs": {"ControlURL": "https://control.orvane.example",
      "RouteAll": true, "AllowSingleHosts": true, "ExitNodeID": "nEXIT", "CorpDNS": true, "WantRunning": true,
      "ShieldsUp": false, "Config": {"LoginName": "ana@example.com"}}, "NetMap": )") + NetMap(true) + "}"));
  WaitForStatus("Orvane: Connected. Right click for options.", kTunnelFallback);
  ASSERT_FALSE(ctl_->Notify(R"({"NetMap": )" + NetMap(false) + "}"));
  ShellIcon lost = WaitForStatus("Orvane: Connected. Right click for options.", kTunnelErrorFallback, "Connection lost");
  ASSERT_TRUE(lost.balloon.has_value());
  EXPECT_EQ(lost.balloon->title, "Connection lost");
  EXPECT_EQ(lost.balloon->text,
            "Your exit node is offline. Disable your exit node or contact your network admin for help.");
  EXPECT_EQ(lost.balloons_shown, before.balloons_shown + 1);
}

TEST_F(AppE2ETest, MenuReadBackFromThePopupPerState) {
  StartSim(Scenario(kStopped, false));
  StartApp("Orvane: Disconnected. Click to connect.");
  struct Row {
    int state;
    const char* tool_tip;
    const char* menu;
  };
  const Row rows[] = {
      {kStopped, "Orvane: Disconnected. Click to connect.",
       "&Connect\n"
       "----\n"
       "ana@example.com [submenu]\n"
       "----\n"
       "This device [disabled]\n"
       "Network devices [disabled submenu]\n"
       "----\n"
       "Exit node [disabled submenu]\n"
       "----\n"
       "Preferences [submenu]\n"
       "  Allow &incoming connections [checked]\n"
       "  Use Orvane &DNS settings [checked]\n"
       "  Use Orvane &subnets [checked]\n"
       "  Run unattended\n"
       "  ----\n"
       "  Reset to defaults\n"
       "&About...\n"
       "----\n"
       "E&xit\n"},
      {kRunning, "Orvane: Connected. Right click for options.",
       "Connected [disabled]\n"
       "&Disconnect\n"
       "----\n"
       "ana@example.com [submenu]\n"
       "----\n"
       "This device: desk (100.64.0.1)\n"
       "Network devices [submenu]\n"
       "----\n"
       "Exit node [submenu]\n"
       "----\n"
       "Preferences [submenu]\n"
       "  Allow &incoming connections [checked]\n"
       "  Use Orvane &DNS settings [checked]\n"
       "  Use Orvane &subnets [checked]\n"
       "  Run unattended\n"
       "  ----\n"
       "  Reset to defaults\n"
       "&About...\n"
       "----\n"
       "E&xit\n"},
      {kNeedsLogin, "Orvane: Please log in.",
       "ana@example.com [submenu]\n"
       "----\n"
       "Preferences [submenu]\n"
       "  Allow &incoming connections [checked]\n"
       "  Use Orvane &DNS settings [checked]\n"
       "  Use Orvane &subnets [checked]\n"
       "  Run unattended\n"
       "  ----\n"
       "  Reset to defaults\n"
       "&About...\n"
       "----\n"
       "E&xit\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool_tip);
    ASSERT_FALSE(ctl_->SetState(row.state));
    ASSERT_TRUE(tray_->WaitForIcon(app_->pid(), [&](const ShellIcon& i) { return i.tool_tip == row.tool_tip; }));
    std::vector<MenuItem> menu = OpenMenu();
    EXPECT_EQ(DescribeMainRows(menu), row.menu);
    CloseMenu();
  }
}

TEST_F(AppE2ETest, PreferenceEditReachesTheDaemonAndComesBack) {
  StartSim(Scenario(kRunning, true));
  StartApp("Orvane: Connected. Right click for options.");
  auto before = ctl_->Requests();
  ASSERT_TRUE(before) << before.error().message();

  std::vector<MenuItem> menu = OpenMenu();
  auto dns = FindMenuItem(menu, "Preferences/Use Orvane &DNS settings");
  ASSERT_TRUE(dns) << dns.error().message();
  EXPECT_TRUE((*dns)->checked);
  base::Error err = ChooseMenuItem(app_->pid(), "Preferences/Use Orvane &DNS settings");
  ASSERT_FALSE(err) << err.message();

  // Only the flagged field travels, as a partial edit.
  auto patch = ctl_->WaitForRequest("PATCH", "/localapi/v0/prefs", "\"CorpDNSSet\":true", before->size());
  ASSERT_TRUE(patch) << patch.error().message() << "\nprogram output:\n" << app_->Output();
  EXPECT_NE(patch->find("\"CorpDNS\":false"), std::string::npos) << *patch;
  EXPECT_EQ(patch->find("\"RouteAllSet\":true"), std::string::npos) << *patch;

  // The daemon's notification brings the change back into the menu.
  EXPECT_TRUE(PollUntil(kDefaultTimeout, "the DNS row unchecked in the menu", [&] {
    std::vector<MenuItem> again = OpenMenu();
    CloseMenu();
    auto d = FindMenuItem(again, "Preferences/Use Orvane &DNS settings");
    return d && !(*d)->checked;
  }));
}

TEST_F(AppE2ETest, SecondInstanceSaysTheUIIsRunningAndExitsWithZero) {
  StartSim(Scenario(kStopped, false));
  StartApp("Orvane: Disconnected. Click to connect.");
  auto second = Process::Start(AppProgram(), AppOptions(pipe_, dir_));
  ASSERT_TRUE(second) << second.error().message();
  auto code = (*second)->WaitForExit();
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_EQ(*code, 0u) << (*second)->Output();
  // Standard output and error of a GUI program reach the pipe it was given.
  // (The harness reads the pipe on a thread of its own, which may still be
  // catching up after the exit.)
  for (const char* line :
       {"stdout ok.", "stderr ok.", "ui: Cannot create mutex Local\\OrvaneUIMutex; UI already running."}) {
    base::Error err = (*second)->WaitForLine(line);
    EXPECT_FALSE(err) << err.message();
  }
  for (const ShellIcon& i : tray_->Icons()) {
    EXPECT_NE(i.owner_pid, (*second)->pid()) << "the second instance showed an icon";
  }
  EXPECT_TRUE(FindWindowsOf((*second)->pid(), L"#32770", false).empty());
  EXPECT_TRUE(app_->Running());
}

TEST_F(AppE2ETest, NoDaemonAndNoServiceExplainsInsteadOfTheMenu) {
  // No simulator: nothing listens on the pipe, and the service is absent.
  auto app = Process::Start(AppProgram(), AppOptions(pipe_, dir_));
  ASSERT_TRUE(app) << app.error().message();
  app_ = std::move(*app);
  ASSERT_FALSE(app_->WaitForLine("ui: service state: ServiceNotExist")) << app_->Output();
  auto icon = tray_->WaitForIcon(app_->pid(), [](const ShellIcon& i) { return i.version == NOTIFYICON_VERSION_4; });
  ASSERT_TRUE(icon) << icon.error().message();
  icon_ = *icon;
  EXPECT_EQ(icon_.tool_tip, "") << "no state was ever reported";
  auto group = MatchIconGroup(AppProgram(), icon_.picture);
  ASSERT_TRUE(group) << group.error().message();
  EXPECT_EQ(*group, kDownFallback);

  ASSERT_FALSE(tray_->RightClick(icon_));
  auto box = WaitForMessageBox(app_->pid());
  ASSERT_TRUE(box) << box.error().message() << "\nprogram output:\n" << app_->Output();
  EXPECT_EQ(box->title, "Orvane Error");
  const std::string win7 = IsWindows7() ? R"(For Windows 7, see \S+ for the OS updates necessary to run Orvane\.\r\n\r\n)"
                                        : "";
  const std::regex want(win7 + R"(Orvane service not installed on this machine\.\r\n\r\nVersion [^\r\n]+ \([^\r\n]*\))"
                               R"(\r\n\r\nLogID: [0-9a-f]{64}\r\n\(Ctrl-C to copy this text\)\r\n)");
  EXPECT_TRUE(std::regex_match(box->text, want)) << box->text;
  EXPECT_TRUE(OpenMenuWindows(app_->pid()).empty()) << "the explanation replaces the menu";
  ASSERT_FALSE(PressMessageBoxButton(*box, IDOK));
  EXPECT_TRUE(OpenMenuWindows(app_->pid()).empty());
  EXPECT_TRUE(app_->Running());
}

TEST_F(AppE2ETest, LeftClickWhileStoppedConnects) {
  StartSim(Scenario(kStopped, false));
  StartApp("Orvane: Disconnected. Click to connect.");
  auto before = ctl_->Requests();
  ASSERT_TRUE(before) << before.error().message();
  ASSERT_FALSE(tray_->LeftClick(icon_));
  auto patch = ctl_->WaitForRequest("PATCH", "/localapi/v0/prefs", "\"WantRunningSet\":true", before->size());
  ASSERT_TRUE(patch) << patch.error().message() << "\nprogram output:\n" << app_->Output();
  EXPECT_NE(patch->find("\"WantRunning\":true"), std::string::npos) << *patch;
  WaitForStatus("Orvane: Connected. Right click for options.", kUpFallback);
}

}  // namespace
}  // namespace orvane::e2e::win32app

namespace orvane::e2e::win32app {
namespace {

using namespace win32;

// The Ctrl key held down for the whole desktop while it lives.
class HeldCtrl {
 public:
  HeldCtrl() { ::keybd_event(VK_CONTROL, 0, 0, 0); }
  ~HeldCtrl() { ::keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0); }
  HeldCtrl(const HeldCtrl&) = delete;
  HeldCtrl& operator=(const HeldCtrl&) = delete;
};

// A visible Notepad window whose title names a bug report file. The title
// is asked for only of Notepad windows: asking a window whose thread does
// not answer messages would block the test.
HWND BugReportNotepad() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        if (ClassNameOf(w) != "Notepad" || !::IsWindowVisible(w)) return TRUE;
        wchar_t title[512] = {};
        ::GetWindowTextW(w, title, 512);
        if (std::wstring(title).find(L"bugreport-") != std::wstring::npos) {
          *reinterpret_cast<HWND*>(p) = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Closes the window when the test ends, whatever happened.
struct WindowCloser {
  HWND window = nullptr;
  ~WindowCloser() {
    if (window) ::PostMessageW(window, WM_CLOSE, 0, 0);
  }
};

// Debug -> "Bug report..." opens Notepad and waits for it; Exit must still
// end the program within seconds, and the next start must get its tray
// instead of "UI already running".
TEST_F(AppE2ETest, ExitWithTheBugReportStillInNotepadEndsAndTheTrayStartsAgain) {
  StartSim(Scenario(kStopped, false));
  StartApp("Orvane: Disconnected. Click to connect.");
  {
    HeldCtrl ctrl;  // Ctrl down while the menu opens shows Debug
    std::vector<MenuItem> menu = OpenMenu();
    auto debug = FindMenuItem(menu, "Debug");
    ASSERT_TRUE(debug) << debug.error().message() << "\n" << DescribeMainRows(menu);
  }
  base::Error err = ChooseMenuItem(app_->pid(), "Debug/Bug report...");
  ASSERT_FALSE(err) << err.message();
  // Notepad inherits the program's output pipe under Wine: the exited
  // program's harness object, which reads that pipe to its end, goes only
  // after Notepad has been closed.
  std::unique_ptr<Process> exited;
  WindowCloser notepad;
  ASSERT_TRUE(PollUntil(kDefaultTimeout, "Notepad with the bug report",
                        [&] { return (notepad.window = BugReportNotepad()) != nullptr; }))
      << "no Notepad with the bug report\nprogram output:\n" << app_->Output();

  OpenMenu();
  err = ChooseMenuItem(app_->pid(), "E&xit");
  ASSERT_FALSE(err) << err.message();
  auto code = app_->WaitForExit(5s);
  ASSERT_TRUE(code) << "still running 5 s after Exit: " << code.error().message() << "\nprogram output:\n"
                    << app_->Output();
  EXPECT_EQ(*code, 0u) << app_->Output();
  EXPECT_TRUE(::IsWindow(notepad.window)) << "Notepad is the user's: it stays open";

  exited = std::move(app_);
  StartApp("Orvane: Disconnected. Click to connect.");
  EXPECT_EQ(app_->Output().find("UI already running"), std::string::npos) << app_->Output();
}

}  // namespace
}  // namespace orvane::e2e::win32app
