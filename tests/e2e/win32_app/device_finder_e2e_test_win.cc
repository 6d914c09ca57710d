// The device finder of the real orvane-ipn.exe under Wine against
// orvaned-sim.exe: opened from the real popup menu, a query typed into the
// real edit control, the rows read back from the real list view of the
// program's process, Enter copying to the real clipboard with the balloon,
// Esc closing, and a second "Find a device..." bringing the same window
// forward.
#include "base/win/windows_lean.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <optional>

#include "base/format.h"
#include "e2e/win32/clipboard.h"
#include "e2e/win32/list_view.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/tray_shell.h"
#include "e2e/win32/window_find.h"
#include "e2e/win32_app/app_fixture.h"

namespace orvane::e2e::win32app {
namespace {

using namespace win32;

// The finder window's class, used both to wait for it and to count how many the program has.
constexpr wchar_t kDialogClass[] = L"OrvaneKivoDialog";
// The path handed to ChooseMenuItem; the submenu item's text keeps its "&", as the check against
// "&Find a device..." reads it from the menu.
constexpr char kFindDevice[] = "Network devices/&Find a device...";

// Name fills Name (with ".orvnet.example." added), StableID ("n" plus the name), ComputedName,
// ComputedNameWithHost and Hostname; addr fills Addresses and AllowedIPs; every peer is Online.
// Peer(3, 8, "carol-pc", ...) gives StableID "ncarol-pc".
std::string Peer(int id, int user, const std::string& name, const std::string& addr, const std::string& os) {
  return base::Sprintf(R"({"ID": %d, "StableID": "n%s", "Name": "%s.orvnet.example.", "User": %d,
      "Addresses": ["%s"], "AllowedIPs": ["%s"], "Online": true, "ComputedName": "%s",
      "ComputedNameWithHost": "%s", "Hostinfo": {"Hostname": "%s", "OS": "%s"}})",
                       id, name, name, user, addr, addr, name, name, name, os);
}

std::string Scenario() {
  // Four peers: user 7 owns laptop, user 8 owns carol-pc and carol-nas, user 9 owns build-box;
  // with the self node desk the finder has five rows.
  const std::string peers = Peer(2, 7, "laptop", "100.64.0.2/32", "macOS") + "," +
                            Peer(3, 8, "carol-pc", "100.64.0.3/32", "windows") + "," +
                            Peer(4, 8, "carol-nas", "100.64.0.4/32", "linux") + "," +
                            Peer(5, 9, "build-box", "100.64.0.5/32", "linux");
  return R"({"State": 6,
  "Prefs": {"ControlURL": "https://control.orvane.example", "RouteAll": true, "AllowSingleHosts": true,
            "ExitNodeID": "", "CorpDNS": true, "WantRunning": true, "ShieldsUp": false,
            "NotepadURLs": false, "ForceDaemon": false, "Config": {"LoginName": "ana@example.com"}},
  "NetMap": {
    "SelfNode": {"ID": 1, "StableID": "nSELF", "Name": "desk.orvnet.example.", "User": 7,
                 "Addresses": ["100.64.0.1/32"], "Capabilities": [], "ComputedName": "desk",
                 "ComputedNameWithHost": "desk", "Hostinfo": {"Hostname": "desk", "OS": "windows"}},
    "Expiry": "0001-01-01T00:00:00Z", "Addresses": ["100.64.0.1/32"], "User": 7,
    "Peers": [)" + peers + R"(],
    "UserProfiles": {
      "7": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana", "ProfilePicURL": "", "Roles": []},
      "8": {"ID": 8, "LoginName": "carol@example.com", "DisplayName": "Carol", "ProfilePicURL": "", "Roles": []},
      "9": {"ID": 9, "LoginName": "ops@example.com", "DisplayName": "Ops", "ProfilePicURL": "", "Roles": []}}},
  "Profiles": [
    {"ID": "p1", "Name": "ana@example.com", "Key": "k1", "NodeID": "nSELF", "LocalUserID": "S-1-5-21-1000", "ControlURL": "",
     "UserProfile": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana", "ProfilePicURL": "", "Roles": []}}]
})";
}

std::vector<std::string> Column(const ListViewContents& c, size_t column) {
  std::vector<std::string> out;
  // A row shorter than `column` gives "" so the comparison shows a missing cell instead of reading
  // past the row.
  for (const auto& row : c.rows) out.push_back(column < row.size() ? row[column] : "");
  return out;
}

class DeviceFinderE2ETest : public ::testing::Test {
 protected:
  // Order matters: the simulator needs the place's pipe and directory, the program is pointed at
  // that same pipe, and the icon wait comes last; a failed ASSERT ends SetUp early, leaving later
  // members null.
  void SetUp() override {
    auto place = PrepareAppTest("finder");
    ASSERT_TRUE(place) << place.error().message();
    dir_ = std::move(place->dir);
    pipe_ = std::move(place->pipe);
    tray_ = std::move(place->tray);
    auto sim = StartSimulator(pipe_, Scenario(), dir_);
    ASSERT_TRUE(sim) << sim.error().message();
    sim_ = std::move(*sim);
    auto app = Process::Start(AppProgram(), AppOptions(pipe_, dir_));
    ASSERT_TRUE(app) << app.error().message();
    app_ = std::move(*app);
    auto icon = WaitForAppIcon(*tray_, *app_, "Orvane: Connected. Right click for options.");
    ASSERT_TRUE(icon) << icon.error().message();
    icon_ = *icon;
  }
  // gtest still calls TearDown after a fatal SetUp failure, hence the null check; open menus are
  // closed before the program is dropped, and everything is released in reverse order of starting.
  void TearDown() override {
    if (app_) {
      (void)CloseMenus(app_->pid());
      app_.reset();
    }
    sim_.reset();
    tray_.reset();
  }

  // Opens the menu (again, while the program has not shown the map yet) and
  // chooses "Find a device...".
  void ChooseFindDevice() {
    // Ready once "Network devices" is enabled; until then OpenMenuWhen closes the menu and opens
    // it again.
    auto items = OpenMenuWhen(*tray_, icon_, app_->pid(), "an enabled \"Network devices\"", [](const auto& menu) {
      for (const MenuItem& i : menu) {
        if (i.text == "Network devices") return i.enabled;
      }
      return false;
    });
    ASSERT_TRUE(items) << items.error().message() << "\n" << app_->Output();
    const MenuItem* devices = nullptr;
    for (const MenuItem& i : *items) {
      if (i.text == "Network devices") devices = &i;
    }
    // At least two submenu entries are required before indexing [0] and [1]: the finder entry
    // first, then a separator.
    ASSERT_TRUE(devices && devices->submenu.size() > 1) << DescribeMenu(*items);
    EXPECT_EQ(devices->submenu[0].text, "&Find a device...") << DescribeMenu(*items);
    EXPECT_TRUE(devices->submenu[1].separator) << DescribeMenu(*items);
    // Chosen while the menu OpenMenuWhen left open is still showing.
    base::Error err = ChooseMenuItem(app_->pid(), kFindDevice);
    ASSERT_FALSE(err) << err.message() << "\n" << DescribeMenu(*items);
  }

  // Reads the list until `done` holds for it, or fails naming what it saw.
  ListViewContents AwaitRows(HWND list, const std::function<bool(const ListViewContents&)>& done) {
    ListViewContents seen;
    // Failed reads just retry; the last successful read is kept in `seen`, empty if none
    // succeeded.
    const bool ok = static_cast<bool>(PollUntil(kDefaultTimeout, "the list rows", [&] {
      auto read = ReadListView(list);
      if (!read) return false;
      seen = std::move(*read);
      return done(seen);
    }));
    std::string rows;
    for (const auto& r : seen.rows) rows += (r.empty() ? "" : r[0]) + "\n";
    // EXPECT rather than ASSERT, so on timeout the test goes on with the last rows seen, and the
    // message lists each row's first cell.
    EXPECT_TRUE(ok) << "list rows:\n" << rows;
    return seen;
  }

  std::wstring dir_;
  std::string pipe_;
  std::unique_ptr<StandInTray> tray_;
  std::unique_ptr<Process> sim_;
  std::unique_ptr<Process> app_;
  ShellIcon icon_;
};

TEST_F(DeviceFinderE2ETest, OpenTypeReadRowsCopyCloseAndBringBack) {
  ASSERT_NO_FATAL_FAILURE(ChooseFindDevice());
  auto dialog = WaitForWindowOf(app_->pid(), kDialogClass, true);
  ASSERT_TRUE(dialog) << dialog.error().message() << "\n" << app_->Output();
  EXPECT_EQ(WindowTextOf(*dialog), "Find a device");
  HWND edit = FindChildOf(*dialog, L"Edit");
  HWND list = FindChildOf(*dialog, L"SysListView32");
  ASSERT_TRUE(edit && list);
  // The window is owned by the program's main window and the box has the focus.
  EXPECT_NE(::GetWindow(*dialog, GW_OWNER), nullptr);
  // cbSize must be set before GetGUIThreadInfo; the focus is polled because it reaches the box
  // only after the window is shown.
  GUITHREADINFO gui{sizeof gui};
  ASSERT_TRUE(PollUntil(kDefaultTimeout, "the focus in the search box", [&] {
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(*dialog, nullptr), &gui) && gui.hwndFocus == edit;
  })) << "focus on " << ClassNameOf(gui.hwndFocus);

  ListViewContents all = AwaitRows(list, [](const ListViewContents& c) { return c.rows.size() == 5; });
  EXPECT_EQ(all.columns, (std::vector<std::string>{"Device", "Address", "Owner", "OS", "Status"}));
  EXPECT_EQ(Column(all, 0),
            (std::vector<std::string>{"desk (this device)", "laptop", "carol-nas", "carol-pc", "build-box"}));
  EXPECT_EQ(Column(all, 3), (std::vector<std::string>{"windows", "macOS", "linux", "windows", "linux"}));
  EXPECT_EQ(Column(all, 4), (std::vector<std::string>{"Online", "Online", "Online", "Online", "Online"}));

  // Typed into the real box: the list filters as the program sees the keys.
  TypeInto(edit, "carol pc");
  ListViewContents found = AwaitRows(list, [](const ListViewContents& c) { return c.rows.size() == 1; });
  ASSERT_EQ(found.rows.size(), 1u);
  EXPECT_EQ(found.rows[0], (std::vector<std::string>{"carol-pc", "100.64.0.3", "Carol", "windows", "Online"}));
  EXPECT_EQ(found.selected, 0);

  // Enter in the box acts on the selected row; the balloon is titled with the device name and the
  // clipboard is read only after it appears.
  PressKey(edit, VK_RETURN);
  auto icon = tray_->WaitForIcon(app_->pid(), [](const ShellIcon& i) {
    return i.balloon && i.balloon->title == "carol-pc";
  });
  ASSERT_TRUE(icon) << icon.error().message() << "\n" << app_->Output();
  EXPECT_EQ(icon->balloon->text, "Copied the IP address (100.64.0.3) to the Clipboard");
  EXPECT_EQ(ClipboardText().value_or("(none)"), "100.64.0.3");

  // Esc closes it.
  PressKey(edit, VK_ESCAPE);
  // Visibility rather than existence is polled: the same HWND is shown again below, so closing
  // hides the window.
  EXPECT_TRUE(PollUntil(kDefaultTimeout, "the finder closed", [&] { return !::IsWindowVisible(*dialog); }));

  // Opened again: the same window, with an empty search and every row.
  ASSERT_NO_FATAL_FAILURE(ChooseFindDevice());
  EXPECT_TRUE(PollUntil(kDefaultTimeout, "the finder shown again", [&] { return ::IsWindowVisible(*dialog); }));
  // Reopening clears the search and brings back all five rows.
  EXPECT_EQ(WindowTextOf(edit), "");
  AwaitRows(list, [](const ListViewContents& c) { return c.rows.size() == 5; });

  // A second "Find a device..." while it is open brings that one forward.
  TypeInto(edit, "nas");
  AwaitRows(list, [](const ListViewContents& c) { return c.rows.size() == 1; });
  ASSERT_NO_FATAL_FAILURE(ChooseFindDevice());
  EXPECT_TRUE(PollUntil(kDefaultTimeout, "the finder in front", [&] { return ::GetForegroundWindow() == *dialog; }))
      << "foreground: " << ClassNameOf(::GetForegroundWindow());
  EXPECT_EQ(FindWindowsOf(app_->pid(), kDialogClass, true).size(), 1u);
  EXPECT_EQ(WindowTextOf(edit), "nas");
  EXPECT_EQ(ReadListView(list)->rows.size(), 1u);
}

}  // namespace
}  // namespace orvane::e2e::win32app
