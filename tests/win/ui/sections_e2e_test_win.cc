// The account, devices and exit-node submenus of the real orvane-ipn.exe
// under Wine against orvaned-sim.exe: read back from the real popup menus,
// an address copied to the real clipboard, the exit-node question answered,
// and the profile rows drawn by the program with their texts kept.
#include "base/win/windows_lean.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>

#include <optional>

#include "base/format.h"
#include "base/utf.h"
#include "e2e/win32/clipboard.h"
#include "e2e/win32/msgbox.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/tray_shell.h"
#include "e2e/win32_app/app_fixture.h"
#include "servers/avatar_host.h"

namespace orvane::e2e::win32app {
namespace {

using namespace win32;

// Pixel function for MakePng: it ignores both coordinates, so every pixel of the served avatar
// picture has the same value.
uint32_t Green(int, int) { return 0xFF20A040; }

// Builds one peer's JSON for the scenario. The name fills Name (with the domain suffix),
// ComputedName, ComputedNameWithHost and Hostname, and StableID is "n" plus the name, so "tokyo"
// becomes "ntokyo", the scenario's ExitNodeID. Online goes out as a JSON literal, not a quoted
// string.
std::string Peer(int id, int user, const std::string& name, const std::string& addr, bool exit = false,
                 bool online = true) {
  std::string allowed = "\"" + addr + "\"" + (exit ? R"(, "0.0.0.0/0", "::/0")" : "");
  return base::Sprintf(R"({"ID": %d, "StableID": "n%s", "Name": "%s.orvnet.example.", "User": %d,
      "Addresses": ["%s"], "AllowedIPs": [%s], "Online": %s, "ComputedName": "%s",
      "ComputedNameWithHost": "%s", "Hostinfo": {"Hostname": "%s"}})",
                       id, name, name, user, addr, allowed, online ? "true" : "false", name, name, name);
}

// The daemon state the tests read back. The self node belongs to user 7 (Ana), so laptop is an own
// device, carol-pc and carol-nas belong to Carol (8), and berlin and tokyo to Ops (9). Only the
// first profile carries the avatar URL.
std::string Scenario(const std::string& avatar) {
  // tokyo is built without default routes yet is the chosen ExitNodeID, which is why the exit-node
  // test expects "tokyo (offline)" checked above berlin.
  std::string peers = Peer(2, 7, "laptop", "100.64.0.2/32") + "," + Peer(3, 8, "carol-pc", "100.64.0.3/32") + "," +
                      Peer(4, 8, "carol-nas", "100.64.0.4/32") + "," + Peer(5, 9, "berlin", "100.64.0.5/32", true) +
                      "," + Peer(6, 9, "tokyo", "100.64.0.6/32", false);
  return R"({"State": 6,
  "Prefs": {"ControlURL": "https://control.orvane.example", "RouteAll": true, "AllowSingleHosts": true,
            "ExitNodeID": "ntokyo", "CorpDNS": true, "WantRunning": true, "ShieldsUp": false,
            "NotepadURLs": false, "ForceDaemon": false, "AdvertiseRoutes": ["10.1.0.0/16"],
            "Config": {"LoginName": "ana@example.com"}},
  "NetMap": {
    "SelfNode": {"ID": 1, "StableID": "nSELF", "Name": "desk.orvnet.example.", "User": 7,
                 "Addresses": ["100.64.0.1/32"], "Capabilities": [], "ComputedName": "desk",
                 "ComputedNameWithHost": "desk", "Hostinfo": {"Hostname": "desk"}},
    "Expiry": "0001-01-01T00:00:00Z", "Addresses": ["100.64.0.1/32"], "User": 7,
    "Peers": [)" + peers + R"(],
    "UserProfiles": {
      "7": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana", "ProfilePicURL": "", "Roles": []},
      "8": {"ID": 8, "LoginName": "carol@example.com", "DisplayName": "Carol", "ProfilePicURL": "", "Roles": []},
      "9": {"ID": 9, "LoginName": "ops@example.com", "DisplayName": "Ops", "ProfilePicURL": "", "Roles": []}}},
  "Profiles": [
    {"ID": "p1", "Name": "ana@example.com", "Key": "k1", "NodeID": "nSELF", "LocalUserID": "S-1-5-21-1000", "ControlURL": "",
     "UserProfile": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana", "ProfilePicURL": ")" + avatar + R"(", "Roles": []}},
    {"ID": "p2", "Name": "ana@work.example", "Key": "k2", "NodeID": "nW", "LocalUserID": "S-1-5-21-1000", "ControlURL": "",
     "UserProfile": {"ID": 70, "LoginName": "ana@work.example", "DisplayName": "Ana Work", "ProfilePicURL": "", "Roles": []}}]
})";
}

// The row at `path` (texts joined with '/'), null when absent; callers
// assert on it with the menu described.
const MenuItem* Find(const std::vector<MenuItem>& menu, std::string_view path) {
  // Turns a not-found result into nullptr, so callers can compare with nullptr and print
  // DescribeMenu on failure.
  auto found = FindMenuItem(menu, path);
  return found ? *found : nullptr;
}

std::vector<std::string> Texts(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  // Separators become "--", so a whole submenu compares in one EXPECT_EQ against a literal list.
  for (const MenuItem& i : items) out.push_back(i.separator ? "--" : i.text);
  return out;
}

class SectionsE2ETest : public ::testing::Test {
 protected:
  // The avatar is served before the simulator starts because its URL is written into the scenario.
  // The program starts only after the simulator and the control channel exist. SetUp ends when the
  // tray icon carries the "Connected" tooltip. Each ASSERT returns from SetUp early on failure.
  void SetUp() override {
    auto place = PrepareAppTest("sections");
    ASSERT_TRUE(place) << place.error().message();
    dir_ = std::move(place->dir);
    pipe_ = std::move(place->pipe);
    tray_ = std::move(place->tray);
    // A 64×64 PNG with a one-hour Cache-Control header; the profile test counts how often it is
    // fetched.
    avatars_.Serve("/ana.png", testing::AvatarPicture{200, "image/png", testing::MakePng(64, 64, Green),
                                                      {{"Cache-Control", "max-age=3600"}}});
    auto sim = StartSimulator(pipe_, Scenario(avatars_.Url("/ana.png")), dir_);
    ASSERT_TRUE(sim) << sim.error().message();
    sim_ = std::move(*sim);
    // The control channel on the simulator's pipe; the exit-node test reads the recorded requests
    // through it.
    ctl_.emplace(pipe_);
    ProcessOptions opts = AppOptions(pipe_, dir_);
    // LocalAppData points into the test directory, so whatever the program keeps under it stays
    // within this test's directory.
    opts.env.emplace_back(L"LocalAppData", dir_);
    auto app = Process::Start(AppProgram(), opts);
    ASSERT_TRUE(app) << app.error().message();
    app_ = std::move(*app);
    // Waiting for this exact tooltip means the program has reached the connected state before any
    // test opens the menu.
    auto icon = WaitForAppIcon(*tray_, *app_, "Orvane: Connected. Right click for options.");
    ASSERT_TRUE(icon) << icon.error().message();
    icon_ = *icon;
  }
  void TearDown() override {
    // Popups still open, for instance after a failed assertion, are closed before the program's
    // process is released.
    if (app_) {
      (void)CloseMenus(app_->pid());
      app_.reset();
    }
    sim_.reset();
    tray_.reset();
  }
  // The menu once the program shows the fixture's account and map: under
  // load the first click can come before the daemon's answers have arrived.
  std::vector<MenuItem> OpenMenu() {
    auto items = OpenMenuWhen(*tray_, icon_, app_->pid(),
                              "the menu with the account row and an enabled \"Network devices\"", [](const auto& menu) {
                                // Both the account row and an enabled "Network devices" row must
                                // be present; a menu opened too early lacks one of them and is
                                // retried.
                                const MenuItem* devices = Find(menu, "Network devices");
                                return Find(menu, "ana@example.com") && devices && devices->enabled;
                              });
    // On a timeout this records a failure with the program's output and returns an empty menu.
    // Later Find calls then yield nullptr, and the tests' ASSERT_NE stops them.
    if (!items) {
      ADD_FAILURE() << items.error().message() << "\n" << app_->Output();
      return {};
    }
    return std::move(*items);
  }

  std::wstring dir_;
  std::string pipe_;
  testing::AvatarHost avatars_;
  std::unique_ptr<StandInTray> tray_;
  std::unique_ptr<Process> sim_;
  std::optional<SimControl> ctl_;
  std::unique_ptr<Process> app_;
  ShellIcon icon_;
};

// Owners are sorted by display name (Carol before Ops), the own user's devices sit under "My
// Devices", and devices are sorted by name (carol-nas before carol-pc).
TEST_F(SectionsE2ETest, DevicesSubmenuAndCopyingAnAddress) {
  std::vector<MenuItem> menu = OpenMenu();
  const MenuItem* devices = Find(menu, "Network devices");
  ASSERT_NE(devices, nullptr) << DescribeMenu(menu);
  EXPECT_TRUE(devices->enabled);
  EXPECT_EQ(Texts(devices->submenu),
            (std::vector<std::string>{"&Find a device...", "--", "My Devices", "--", "Carol", "Ops"}))
      << DescribeMenu(menu);
  EXPECT_EQ(Texts(Find(devices->submenu, "Carol")->submenu), (std::vector<std::string>{"carol-nas", "carol-pc"}));
  EXPECT_EQ(Texts(Find(devices->submenu, "My Devices")->submenu), (std::vector<std::string>{"laptop"}));
  // ChooseMenuItem yields an error value only on failure, so ASSERT_FALSE means the click went
  // through.
  ASSERT_FALSE(ChooseMenuItem(app_->pid(), "Network devices/Carol/carol-pc"));
  // The balloon follows the copy; the clipboard is read only then, so that
  // the test never holds it while the program wants it.
  auto icon = tray_->WaitForIcon(app_->pid(), [](const ShellIcon& i) {
    return i.balloon && i.balloon->title == "carol-pc";
  });
  ASSERT_TRUE(icon) << icon.error().message() << "\n" << app_->Output();
  // The clipboard holds the bare address, without the /32 prefix length of the scenario.
  EXPECT_EQ(ClipboardText().value_or("(none)"), "100.64.0.3");
  EXPECT_EQ(icon->balloon->text, "Copied the IP address (100.64.0.3) to the Clipboard");
}

// The chosen exit node offers no default routes, so its row may name it as tokyo or as "unknown
// device"; both titles are accepted.
TEST_F(SectionsE2ETest, ExitNodeSubmenuAndTheRunExitNodeQuestion) {
  std::vector<MenuItem> menu = OpenMenu();
  const MenuItem* exits = Find(menu, "Exit node (unknown device)");
  if (!exits) exits = Find(menu, "Exit node (tokyo)");
  ASSERT_NE(exits, nullptr) << DescribeMenu(menu);
  // tokyo stands first and marked offline, right after None and ahead of the sorted others. The
  // "Exit node" row is a disabled label.
  EXPECT_EQ(Texts(exits->submenu),
            (std::vector<std::string>{"Exit node", "None", "tokyo (offline)", "berlin", "--", "Preferences",
                                      "Allow local network access", "Run exit node..."}))
      << DescribeMenu(menu);
  EXPECT_TRUE(Find(exits->submenu, "tokyo (offline)")->checked);
  EXPECT_FALSE(Find(exits->submenu, "Exit node")->enabled);
  // The row's text is kept to build the click path, since it is one of two possible titles.
  const std::string exitRow = exits->text;

  // The number of requests seen so far is passed to WaitForRequest, so only a PATCH sent after the
  // answer counts.
  auto before = ctl_->Requests();
  ASSERT_TRUE(before);
  ASSERT_FALSE(ChooseMenuItem(app_->pid(), exitRow + "/Run exit node..."));
  auto box = WaitForMessageBox(app_->pid());
  ASSERT_TRUE(box) << box.error().message();
  EXPECT_EQ(box->title, "Run exit node?");
  // The question box carries Yes, No and Help buttons.
  EXPECT_EQ(box->buttons.size(), 3u) << "Yes, No and Help";
  ASSERT_FALSE(PressMessageBoxButton(*box, IDYES));
  auto patch = ctl_->WaitForRequest("PATCH", "/localapi/v0/prefs", "\"AdvertiseRoutesSet\":true", before->size());
  ASSERT_TRUE(patch) << patch.error().message() << "\n" << app_->Output();
  EXPECT_NE(patch->find(R"("AdvertiseRoutes":["10.1.0.0/16","0.0.0.0/0","::/0"])"), std::string::npos) << *patch;
}

// The profile rows are owner-drawn with the badge yet keep their "Display: login" texts, and the
// current profile is checked.
TEST_F(SectionsE2ETest, ProfileRowsAreOwnerDrawnWithTheirTextsAndTheAvatarIsFetchedOnce) {
  std::vector<MenuItem> menu = OpenMenu();
  const MenuItem* user = Find(menu, "ana@example.com");
  ASSERT_NE(user, nullptr) << DescribeMenu(menu);
  ASSERT_GE(user->submenu.size(), 2u) << DescribeMenu(menu);
  EXPECT_EQ(user->submenu[0].text, "Ana: ana@example.com");
  EXPECT_TRUE(user->submenu[0].owner_draw);
  EXPECT_TRUE(user->submenu[0].checked);
  EXPECT_EQ(user->submenu[1].text, "Ana Work: ana@work.example");
  // The picture is fetched once when the menu is first shown. Closing and reopening must not fetch
  // it again, which the count check after the second OpenMenu shows.
  EXPECT_TRUE(PollUntil(kDefaultTimeout, "one request for the picture /ana.png", [&] { return avatars_.Count("/ana.png") == 1; }));
  ASSERT_FALSE(CloseMenus(app_->pid()));
  OpenMenu();
  ASSERT_FALSE(CloseMenus(app_->pid()));
  EXPECT_EQ(avatars_.Count("/ana.png"), 1) << "the badge cache keeps the avatar for the run";
}

}  // namespace
}  // namespace orvane::e2e::win32app
