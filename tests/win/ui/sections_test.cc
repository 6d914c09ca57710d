// The account, devices and exit-node sections on a real application object
// against the simulator (headless toolkit): texts, order and states of their
// entries, and the requests their actions send.
#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "app_fixture.h"
#include "base/format.h"
#include "ipn/prefs.h"
#include "kivo/msgbox.h"
#include "kivo/owner_draw.h"
#include "support/menu_find.h"
#include "support/poll_until.h"
#include "win/ui/menus/device_reading.h"

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;
using kivo::headless::Desktop;
using testing::FindItem;
using testing::kWaitLimit;
using testing::PollUntil;

// Test peer whose name marks which field a row shows. ComputedNameWithHost is name+"-host" and
// Hostname is name+".local", so an own device reads "laptop-host" and a peer with a cleared
// ComputedName reads "bobs-pc.local". StableID "n"+name is what ExitNodeID names.
netmap::Node Peer(int64_t id, int64_t user, std::string name, std::string addr = "") {
  netmap::Node n;
  n.ID = netmap::NodeID{id};
  n.StableID = "n" + name;
  n.User = netmap::UserID{user};
  n.ComputedName = name;
  n.ComputedNameWithHost = name + "-host";
  n.Hostinfo.Hostname = name + ".local";
  n.Online = true;
  // An empty addr leaves the node without addresses; such a device shows "(no address)" and is
  // disabled.
  if (!addr.empty()) n.Addresses.push_back(*netip::ParsePrefix(addr));
  return n;
}

netmap::UserProfile Profile(int64_t id, std::string login, std::string name) {
  // Fields in order: user ID, login name, display name and an empty picture URL.
  return netmap::UserProfile{netmap::UserID{id}, std::move(login), std::move(name), ""};
}

ipn::LoginProfile Login(std::string id, int64_t user, std::string name) {
  ipn::LoginProfile p;
  p.ID = std::move(id);
  p.Name = name;
  p.UserProfile = Profile(user, name, "User " + name);
  return p;
}

std::vector<std::string> Texts(const menuItem& sub) {
  std::vector<std::string> out;
  // Separators are told apart by item type and become "--", as in the end-to-end test's Texts.
  for (const auto& c : sub.items()) out.push_back(c->typ() == itemType::itemSeparator ? "--" : c->Text());
  return out;
}

// A submenu as a person opening it sees it: the toolkit prepares it first.
const menuItem& Opened(const menuItemPtr& sub) {
  // Owner submenus get their device entries only when prepared for showing, so every check of an
  // owner's entries goes through this first.
  sub->Menu()->PrepareToShow();
  return *sub;
}

// Sections hide fixed entries rather than remove them, so comparing only visible items matches
// what is shown.
std::vector<std::string> VisibleTexts(const menuItem& sub) {
  std::vector<std::string> out;
  for (const auto& c : sub.items()) {
    if (c->Visible()) out.push_back(c->typ() == itemType::itemSeparator ? "--" : c->Text());
  }
  return out;
}

// The text of the marked one among the visible exclusive choices ("" if none).
std::string CheckedChoice(const menuItem& sub) {
  std::string checked;
  for (const auto& item : sub.items()) {
    // When several items match, the last one wins; "None" counts too, so "" means no exclusive
    // item shows a check mark.
    if (item->Visible() && item->Exclusive() && item->Action()->ShowsCheckMark()) checked = item->Text();
  }
  return checked;
}

class SectionsTest : public AppTest {
 protected:
  // Waits for a background task's request to reach the simulator.
  sim::RecordedRequest AwaitRequest(std::string_view method, std::string_view target, size_t nth = 1) {
    // Waits for the nth matching request. On a timeout it records a failure and returns an empty
    // request, so the test goes on and reports the rest.
    auto r = daemon().WaitForRequest(method, target, nth, kWaitLimit);
    if (!r) {
      ADD_FAILURE() << r.error().message();
      return {};
    }
    return *r;
  }
  ::testing::AssertionResult AwaitLogged(std::string_view needle) {
    // For lines written by background tasks, which may come after the call that started them
    // returns.
    return PollUntil(kWaitLimit, base::Sprintf("the log line %q", needle),
                              [&] { return Logged(needle); });
  }
  void SetState(ipn::State st, std::shared_ptr<netmap::NetworkMap> nm, std::optional<ipn::Prefs> prefs = {}) {
    // The notification carries the state, the map and, when given, the prefs. RunPosted then runs
    // what the app posted, so the menus reflect it before SetState returns.
    ipn::Notify n = StateOnly(st);
    n.NetMap = std::move(nm);
    if (prefs) n.Prefs = ipn::PrefsView::Of(*prefs);
    app_->notify(n);
    RunPosted();
  }
};

// ---- account section ------------------------------------------------------------

TEST_F(SectionsTest, AccountMenuTitleListAndChecks) {
  Tray();
  const auto a = Login("p1", 7, "ana@example.com"), b = Login("p2", 8, "bo@example.com");
  // One row per account-menu shape; `shown` lists the visible texts in order.
  struct Case {
    const char* name;
    std::vector<ipn::LoginProfile> profiles;
    ipn::LoginProfile current;
    bool visible;
    std::string title;
    std::vector<std::string> shown;
    int checked;  // index of the checked profile entry, -1 for none
  };
  // A single profile that is current gets no profile row, and the title is its login. With no
  // current profile, the row shows and the title is "Accounts". With no profiles the whole menu is
  // hidden. With two, both rows show, the current one checked.
  const Case cases[] = {
      {"one, current", {a}, a, true, "ana@example.com", {"Add another account...", "Admin console...", "Log out"}, -1},
      {"one, no current", {a}, {}, true, "Accounts",
       {"User ana@example.com: ana@example.com", "--", "Add another account...", "Admin console...", "Log out"}, -1},
      {"none", {}, {}, false, "Accounts", {"Add another account...", "Admin console...", "Log out"}, -1},
      {"two", {a, b}, b, true, "bo@example.com",
       {"User ana@example.com: ana@example.com", "User bo@example.com: bo@example.com", "--", "Add another account...",
        "Admin console...", "Log out"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one menu, so each case also checks that updateUI replaces what the previous
    // case left.
    app_->ui().um.updateUI(c.profiles, c.current);
    const menuItem& m = *app_->ui().um.menu;
    EXPECT_EQ(m.Visible(), c.visible);
    EXPECT_EQ(m.Text(), c.title);
    std::vector<std::string> shown;
    for (const auto& t : VisibleTexts(m)) shown.push_back(t);
    // Separators between the fixed entries are the toolkit's business.
    std::erase(shown, "--");
    std::vector<std::string> want = c.shown;
    std::erase(want, "--");
    EXPECT_EQ(shown, want);
    // The profile separator shows exactly when at least one profile row exists.
    EXPECT_EQ(app_->ui().um.profileSeparator->Visible(), app_->ui().um.profileMenuItems.size() > 0);
    for (size_t i = 0; i < app_->ui().um.profileMenuItems.size(); ++i) {
      const auto& item = app_->ui().um.profileMenuItems[i];
      EXPECT_EQ(item->Checked(), static_cast<int>(i) == c.checked) << i;
      // Each profile row's log name is "profile-" plus its ID, e.g. "profile-p2" for bo.
      EXPECT_EQ(item->logName(), "profile-" + c.profiles[i].ID);
      EXPECT_TRUE(item->Action()->OwnerDraw()) << "drawn with the badge";
      EXPECT_TRUE(item->Exclusive());
      // Profile rows occupy the first indices of the account menu, in the order of the profiles
      // given.
      EXPECT_EQ(m.items()[i], item) << "profiles stand first";
    }
  }
}

// The console shows only when policy allows it, and then either the self node has the admin
// capability or the state is not Running. A hidden policy wins over both.
TEST_F(SectionsTest, AdminConsoleFollowsPolicyAndAdministratorCapability) {
  Tray();
  auto nm = std::make_shared<netmap::NetworkMap>();
  nm->Addresses.push_back(*netip::ParsePrefix("100.64.0.1/32"));
  nm->SelfNode = Peer(1, 7, "self", "100.64.0.1/32");
  struct Case {
    bool policyVisible;
    ipn::State state;
    bool admin;
    bool want;
  };
  const Case cases[] = {
      {true, ipn::State::Running, false, false}, {true, ipn::State::Running, true, true},
      {true, ipn::State::Stopped, false, true},  {false, ipn::State::Running, true, false},
      {false, ipn::State::Stopped, false, false},
  };
  for (const Case& c : cases) {
    SetPolicy(&Policies::adminConsolePolicy, c.policyVisible ? winutil::VisibleByPolicy : winutil::HiddenByPolicy);
    // Each case copies the base map, so the admin capability added for one case does not carry
    // over to the next.
    auto map = std::make_shared<netmap::NetworkMap>(*nm);
    if (c.admin) map->SelfNode->Capabilities.push_back(std::string(netmap::kCapabilityAdmin));
    {
      // updateAdminConsoleVisibility reads state and map from lastCached, which is written under
      // the app's lock here.
      auto g = app_->mu.Lock();
      g->lastCached.state = c.state;
      g->lastCached.netmap = map;
    }
    app_->ui().um.updateAdminConsoleVisibility();
    EXPECT_EQ(app_->ui().um.adminConsoleItem->Visible(), c.want) << c.policyVisible << " " << int(c.state) << " " << c.admin;
    EXPECT_EQ(app_->ui().um.adminConsoleSeparator->Visible(), c.want);
  }
}

TEST_F(SectionsTest, SwitchingProfileReachesTheDaemon) {
  Tray();
  // Loads the daemon's profiles so the context menu has two rows, the first checked as current.
  app_->cacheProfileStatus();
  ASSERT_TRUE(app_->onContextMenu());
  ASSERT_EQ(app_->ui().um.profileMenuItems.size(), 2u);
  EXPECT_TRUE(app_->ui().um.profileMenuItems[0]->Checked());
  ASSERT_FALSE(app_->ui().um.profileMenuItems[1]->Action()->Trigger());
  EXPECT_TRUE(Logged("switching to profile \"bo@example.com\""));
  EXPECT_EQ(LastRequest().method, "POST");
  // The profile ID is percent-escaped into the path, with '/' as %2F and space as %20, so it stays
  // one path segment.
  EXPECT_EQ(LastRequest().target, "/localapi/v0/profiles/team%2Fb%20c");
}

// Adding an account first makes an empty profile with a PUT. If that fails, the interactive login
// is never requested.
TEST_F(SectionsTest, AddAccountStopsWhenTheEmptyProfileCannotBeMade) {
  Tray();
  // Items are found by their log names joined with " -> ", starting from the menu's own path.
  auto addAccount = FindItem(*app_->ui().um.menu, app_->ui().um.menu->path() + " -> LoginOther");
  ASSERT_TRUE(addAccount);
  SetFaults(R"({"Errors": [{"Method": "PUT", "Path": "/localapi/v0/profiles/", "Status": 500, "Body": "full\n"}]})");
  ASSERT_FALSE(addAccount->Action()->Trigger());
  EXPECT_TRUE(Logged("SwitchToEmptyProfile: "));
  EXPECT_EQ(RequestsTo("POST", "/localapi/v0/login-interactive"), 0u);

  SetFaults("{}");
  ASSERT_FALSE(addAccount->Action()->Trigger());
  // Two PUTs in all, one per trigger, and the successful one is followed by the login-interactive
  // POST.
  EXPECT_EQ(RequestsTo("PUT", "/localapi/v0/profiles/"), 2u);
  EXPECT_EQ(LastRequest().method, "POST");
  EXPECT_EQ(LastRequest().target, "/localapi/v0/login-interactive");
}

// ---- devices section --------------------------------------------------------------

class DevicesTest : public SectionsTest {
 protected:
  // User 7 is the map's own user. bob's display name is lower-case, so in byte order it sorts
  // after "Carol" and "Zed", as the expected row lists show.
  std::shared_ptr<netmap::NetworkMap> Map(std::vector<std::optional<netmap::Node>> peers) {
    auto nm = std::make_shared<netmap::NetworkMap>();
    nm->Addresses.push_back(*netip::ParsePrefix("100.64.0.1/32"));
    nm->User = netmap::UserID{7};
    nm->UserProfiles[netmap::UserID{7}] = Profile(7, "ana@example.com", "Ana");
    nm->UserProfiles[netmap::UserID{8}] = Profile(8, "bob@example.com", "bob");
    nm->UserProfiles[netmap::UserID{9}] = Profile(9, "carol@example.com", "Carol");
    nm->UserProfiles[netmap::UserID{10}] = Profile(10, "zed@example.com", "Zed");
    nm->Peers = std::move(peers);
    return nm;
  }
  void Refresh(const std::shared_ptr<netmap::NetworkMap>& nm) {
    app_->ui().dm.UpdateMaps(nm.get(), app_->clock().Now());
    app_->ui().dm.UpdateUI("ana@example.com");
  }
};

// Skipped peers: the nullopt slot, the peer shared in from another network, the one offline for
// 97h, the one never seen, and user 99 without a profile. The peer offline for only 95h stays.
TEST_F(DevicesTest, GroupedByOwnerOwnFirstThenByDisplayName) {
  Tray();
  const base::Time now = app_->clock().Now();
  // Marks a copy offline; with no duration, LastSeen stays unset, which counts as never seen.
  auto seen = [&](netmap::Node n, std::optional<base::Duration> ago) {
    n.Online = false;
    if (ago) n.LastSeen = now.Add(-*ago);
    return n;
  };
  netmap::Node shared = Peer(20, 9, "shared-in", "100.64.0.20/32");
  shared.Hostinfo.ShareeNode = true;
  auto nm = Map({Peer(2, 7, "laptop", "100.64.0.2/32"), Peer(3, 8, "bobs-pc", "100.64.0.3/32"),
                 Peer(4, 9, "carol-b", "100.64.0.4/32"), Peer(5, 9, "carol-a", "fd7a::5/128"), std::nullopt, shared,
                 seen(Peer(6, 10, "recent", "100.64.0.6/32"), 95h), seen(Peer(7, 10, "stale", "100.64.0.7/32"), 97h),
                 seen(Peer(8, 10, "never", "100.64.0.8/32"), std::nullopt), Peer(9, 99, "orphan", "100.64.0.9/32"),
                 Peer(10, 7, "phone")});
  Refresh(nm);
  EXPECT_TRUE(Logged("missing UserProfile for user ID 99"));
  const menuItem& m = *app_->ui().dm.menu;
  // The own row and its separator come first, then the other owners sorted: Carol, Zed, bob.
  EXPECT_EQ(Texts(m), (std::vector<std::string>{"My Devices", "--", "Carol", "Zed", "bob"}));
  // Each user's submenu is logged under the user's ID, each device under its name.
  const menuItemPtr own = FindItem(m, "Devices -> 7"), carol = FindItem(m, "Devices -> 9"),
                    zed = FindItem(m, "Devices -> 10");
  ASSERT_TRUE(own && carol && zed);
  // Own devices show ComputedNameWithHost, others ComputedName, each submenu sorted by that text.
  EXPECT_EQ(Texts(Opened(own)), (std::vector<std::string>{"laptop-host", "phone-host"})) << "own devices with host";
  EXPECT_EQ(Texts(Opened(carol)), (std::vector<std::string>{"carol-a", "carol-b"}));
  EXPECT_EQ(Texts(Opened(zed)), (std::vector<std::string>{"recent"}));
  const menuItemPtr carolA = FindItem(m, "Devices -> 9 -> carol-a");
  ASSERT_TRUE(carolA);
  // The tool-tip is the first address without its prefix length.
  EXPECT_EQ(carolA->ToolTip(), "fd7a::5");
  const menuItemPtr phone = FindItem(m, "Devices -> 7 -> phone-host");
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->ToolTip(), "(no address)");
  EXPECT_FALSE(phone->Enabled());
  EXPECT_EQ(carol->path(), "Devices -> 9");

  // Choosing a device copies its address and says so.
  const menuItemPtr bobsPC = FindItem(m, "Devices -> 8 -> bobs-pc");
  ASSERT_TRUE(bobsPC);
  ASSERT_FALSE(bobsPC->Action()->Trigger());
  // Choosing the device copies the bare address and shows a balloon titled with the device name.
  EXPECT_EQ(*Desktop::Get().ClipboardText(), "100.64.0.3");
  ASSERT_TRUE(TrayRecord().current);
  EXPECT_EQ(TrayRecord().current->title, "bobs-pc");
  EXPECT_EQ(TrayRecord().current->text, "Copied the IP address (100.64.0.3) to the Clipboard");
}

// Row and entry objects for a returning owner are reused, looked up by user ID and node ID, and
// take the new name and address.
TEST_F(DevicesTest, UserComesBackWithTheSameEntriesAndNoMapEmptiesTheMenu) {
  Tray();
  Refresh(Map({Peer(2, 7, "laptop", "100.64.0.2/32"), Peer(4, 9, "carol-pc", "100.64.0.4/32")}));
  const menuItemPtr carol = FindItem(*app_->ui().dm.menu, "Devices -> 9");
  const menuItemPtr carolPC = FindItem(*app_->ui().dm.menu, "Devices -> 9 -> carol-pc");
  ASSERT_TRUE(carol && carolPC);
  Refresh(Map({Peer(2, 7, "laptop", "100.64.0.2/32")}));
  // Carol's row is gone while she has no device, but the objects are kept for her return.
  EXPECT_EQ(Texts(*app_->ui().dm.menu), (std::vector<std::string>{"My Devices", "--"}));
  Refresh(Map({Peer(2, 7, "laptop", "100.64.0.2/32"), Peer(4, 9, "carol-pc2", "100.64.0.44/32")}));
  ASSERT_EQ(app_->ui().dm.menu->items().size(), 3u);
  EXPECT_EQ(FindItem(*app_->ui().dm.menu, "Devices -> 9"), carol);
  ASSERT_EQ(Opened(carol).items().size(), 1u);
  EXPECT_EQ(carol->items().front(), carolPC) << "the device keeps its entry";
  EXPECT_EQ(carolPC->Text(), "carol-pc2");
  EXPECT_EQ(carolPC->ToolTip(), "100.64.0.44");

  // Only the own user's submenu and its separator stay (its hook hides it empty).
  Refresh(nullptr);
  EXPECT_EQ(Texts(*app_->ui().dm.menu), (std::vector<std::string>{"My Devices", "--"}));
  const menuItemPtr own = FindItem(*app_->ui().dm.menu, "Devices -> 7");
  ASSERT_TRUE(own);
  EXPECT_TRUE(Opened(own).items().empty());
  // A map with no own addresses, read for a login that matches no user in it.
  auto noAddresses = Map({Peer(4, 9, "carol-pc", "100.64.0.4/32")});
  noAddresses->Addresses.clear();
  app_->ui().dm.UpdateMaps(noAddresses.get(), app_->clock().Now());
  // With this reading, UpdateUI returns false.
  EXPECT_FALSE(app_->ui().dm.UpdateUI("someone@else"));
}

// Device entries are made lazily. An owner whose submenu was never opened, like bob with node 3,
// has none in devices().
TEST_F(DevicesTest, EntriesAreMadeForTheOwnersWhoseSubmenuOpensAndFollowTheMap) {
  Tray();
  Refresh(Map({Peer(2, 7, "laptop", "100.64.0.2/32"), Peer(3, 8, "bobs-pc", "100.64.0.3/32"),
               Peer(4, 9, "carol-b", "100.64.0.4/32"), Peer(5, 9, "carol-a", "100.64.0.5/32")}));
  const menuItem& m = *app_->ui().dm.menu;
  ASSERT_EQ(Texts(m), (std::vector<std::string>{"My Devices", "--", "Carol", "bob"}));
  EXPECT_FALSE(app_->ui().dm.devices().contains(netmap::NodeID{3})) << "an owner nobody opened has no entries";
  const menuItemPtr carol = FindItem(m, "Devices -> 9");
  ASSERT_TRUE(carol);
  ASSERT_EQ(Texts(Opened(carol)), (std::vector<std::string>{"carol-a", "carol-b"}));
  EXPECT_FALSE(app_->ui().dm.devices().contains(netmap::NodeID{3}));
  const menuItemPtr carolA = FindItem(m, "Devices -> 9 -> carol-a");
  ASSERT_TRUE(carolA);

  // A rename re-sorts the submenu at its next opening, with the same entries;
  // an unchanged map leaves the rows and entries as they are.
  Refresh(Map({Peer(2, 7, "laptop", "100.64.0.2/32"), Peer(3, 8, "bobs-pc", "100.64.0.3/32"),
               Peer(4, 9, "carol-b", "100.64.0.4/32"), Peer(5, 9, "carol-z", "100.64.0.55/32")}));
  EXPECT_EQ(Texts(Opened(carol)), (std::vector<std::string>{"carol-b", "carol-z"}));
  // Same entry object, now at index 1 because carol-z sorts after carol-b; its tool-tip follows
  // the new address.
  EXPECT_EQ(carol->items()[1], carolA);
  EXPECT_EQ(carolA->ToolTip(), "100.64.0.55");
  // Kept to show an identical map leaves the row objects untouched.
  const menuItemPtr firstRow = m.items()[0];
  Refresh(Map({Peer(2, 7, "laptop", "100.64.0.2/32"), Peer(3, 8, "bobs-pc", "100.64.0.3/32"),
               Peer(4, 9, "carol-b", "100.64.0.4/32"), Peer(5, 9, "carol-z", "100.64.0.55/32")}));
  EXPECT_EQ(Texts(Opened(carol)), (std::vector<std::string>{"carol-b", "carol-z"}));
  EXPECT_EQ(m.items()[0], firstRow);

  // Another account: its owner becomes "My Devices", the old one goes by name.
  app_->ui().dm.UpdateUI("carol@example.com");
  EXPECT_EQ(Texts(m), (std::vector<std::string>{"My Devices", "--", "Ana", "bob"}));
  // Carol's row object itself becomes the first row, now titled "My Devices", while Ana's row goes
  // by her name.
  EXPECT_EQ(m.items()[0], carol);
  // A device that moves to another owner leaves the first one's submenu.
  Refresh(Map({Peer(2, 7, "laptop", "100.64.0.2/32"), Peer(3, 8, "bobs-pc", "100.64.0.3/32"),
               Peer(4, 9, "carol-b", "100.64.0.4/32"), Peer(5, 8, "carol-z", "100.64.0.55/32")}));
  // carol-z left Carol's submenu and now sorts after bobs-pc under bob's row.
  EXPECT_EQ(Texts(Opened(carol)), (std::vector<std::string>{"carol-b"}));
  const menuItemPtr bob = FindItem(m, "Devices -> 8");
  ASSERT_TRUE(bob);
  EXPECT_EQ(Texts(Opened(bob)), (std::vector<std::string>{"bobs-pc", "carol-z"}));
}

// Reading one map twice repeats its log lines. Reading it again at a later time still re-ages
// offline peers.
TEST_F(DevicesTest, TheSameMapReadAgainKeepsTheModelLogsAlikeAndStillAgesOfflinePeers) {
  Tray();
  const base::Time now = app_->clock().Now();
  netmap::Node recent = Peer(6, 10, "recent", "100.64.0.6/32");
  recent.Online = false;
  recent.LastSeen = now.Add(-95h);
  // recent was last seen 95h ago, within the cut-off, so Zed's row shows at first.
  auto nm = Map({Peer(4, 9, "carol-pc", "100.64.0.4/32"), recent, Peer(9, 99, "orphan", "100.64.0.9/32")});
  app_->ui().dm.UpdateMaps(nm.get(), now);
  app_->ui().dm.UpdateMaps(nm.get(), now);  // the menus refresh with the map just read
  // The own user has no devices in this map, so no "My Devices" row appears below.
  EXPECT_EQ(CountLogged("missing UserProfile for user ID 99"), 2) << "each reading logs what it skips";
  app_->ui().dm.UpdateUI("ana@example.com");
  EXPECT_EQ(Texts(*app_->ui().dm.menu), (std::vector<std::string>{"Carol", "Zed"}));
  // Two hours on, the offline peer is past the cut-off though the map is the same.
  app_->ui().dm.UpdateMaps(nm.get(), now.Add(2h));
  app_->ui().dm.UpdateUI("ana@example.com");
  // At now+2h the peer is 97h unseen, past the 96h cut-off, so Zed's row disappears.
  EXPECT_EQ(Texts(*app_->ui().dm.menu), (std::vector<std::string>{"Carol"}));
  // The third reading, at the later time, logs the skipped user once more.
  EXPECT_EQ(CountLogged("missing UserProfile for user ID 99"), 3);
}

TEST_F(DevicesTest, DevicesRowIsEnabledOnlyRunningWithEntries) {
  Tray();
  ipn::Prefs p;
  p.WantRunning = true;
  // A running state with one peer, so the devices row has an entry.
  SetState(ipn::State::Running, Map({Peer(4, 9, "carol-pc", "100.64.0.4/32")}), p);
  ASSERT_TRUE(app_->onContextMenu());
  EXPECT_TRUE(app_->ui().dm.menu->Enabled());
  EXPECT_EQ(app_->ui().dm.menu->items().back()->Text(), "Carol");
  // Stopped and without a map: the row is disabled though the app stays up.
  SetState(ipn::State::Stopped, nullptr);
  ASSERT_TRUE(app_->onContextMenu());
  EXPECT_FALSE(app_->ui().dm.menu->Enabled());
}

// What the devices submenu shows, every owner opened: "row[entry tool-tip,
// ...]" per owner row, "!" marking a disabled entry.
std::string Picture(const menuItem& devices) {
  std::string out;
  for (const auto& row : devices.items()) {
    // Rows without a submenu are skipped.
    if (!row->Menu()) continue;  // the separator, the finder's row
    if (!out.empty()) out += " | ";
    out += row->Text() + "[";
    bool first = true;
    // Each owner is opened first, so its entries exist and are sorted.
    for (const auto& e : Opened(row).items()) {
      out += (first ? "" : ", ") + e->Text() + " " + e->ToolTip() + (e->Enabled() ? "" : "!");
      first = false;
    }
    out += "]";
  }
  return out;
}

// A new map object with the same listing is applied without looking at
// each owner: an owner opened only afterwards must still show the new map's
// devices (the old map is gone by then), and the reading's lines come again.
TEST_F(DevicesTest, AnUnchangedNewMapIsWhatOwnersOpenedLaterShow) {
  Tray();
  auto make = [&] {
    return Map({Peer(4, 9, "carol-b", "100.64.0.4/32"), Peer(9, 99, "orphan", "100.64.0.9/32"),
                Peer(5, 9, "carol-a", "100.64.0.5/32"), Peer(3, 8, "bobs-pc", "100.64.0.3/32"),
                Peer(2, 7, "laptop", "100.64.0.2/32")});
  };
  Refresh(make());
  Refresh(make());  // the first map object goes here: only the section held it
  // Both map objects are read and log their skipped user, though their content is equal.
  EXPECT_EQ(CountLogged("missing UserProfile for user ID 99"), 2);
  const menuItem& m = *app_->ui().dm.menu;
  // The orphan of user 99 is skipped, and bob still sorts last.
  ASSERT_EQ(Texts(m), (std::vector<std::string>{"My Devices", "--", "Carol", "bob"}));
  EXPECT_EQ(Picture(m),
            "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.5, carol-b 100.64.0.4] | bob[bobs-pc 100.64.0.3]");
  // And a change after it is still seen.
  auto renamed = make();
  // Peers[3] is bobs-pc in make()'s order.
  renamed->Peers[3]->ComputedName = "bobs-laptop";
  Refresh(renamed);
  EXPECT_EQ(Picture(m), "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.5, carol-b 100.64.0.4] | "
                        "bob[bobs-laptop 100.64.0.3]");
}

// Each case starts from the base map, applies one change on a fresh map and checks the picture. It
// then returns to the base, so every change is seen both ways.
TEST_F(DevicesTest, ANewMapChangingOneVisibleFieldIsShownAndTheOldOneComesBack) {
  Tray();
  const base::Time now = app_->clock().Now();
  auto base = [&] {
    auto nm = Map({Peer(2, 7, "laptop", "100.64.0.2/32"), Peer(3, 8, "bobs-pc", "100.64.0.3/32"),
                   Peer(4, 9, "carol-a", "100.64.0.4/32"), Peer(5, 9, "carol-b", "100.64.0.5/32")});
    // carol-b (Peers[3]) is offline but seen 1h ago, within the cut-off, so the cut-off case only
    // needs to move LastSeen back.
    nm->Peers[3]->Online = false;
    nm->Peers[3]->LastSeen = now.Add(-1h);
    return nm;
  };
  // Finds a peer by node ID; an unknown ID throws, so a case naming a wrong peer fails the test
  // outright.
  auto peer = [](netmap::NetworkMap& nm, int64_t id) -> netmap::Node& {
    for (auto& p : nm.Peers) {
      if (p && p->ID == netmap::NodeID{id}) return *p;
    }
    throw std::logic_error("no such peer");
  };
  const std::string kBase =
      "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5] | bob[bobs-pc 100.64.0.3]";
  struct Case {
    const char* name;
    std::function<void(netmap::NetworkMap&)> change;
    std::string shown;
  };
  // The table shows several rules. Only the first address is shown, and an unspecified address
  // counts as none and disables the entry. Online wins over an old LastSeen. Two owners of the
  // same display name are ordered by user ID (8 before 9). The map's User decides which devices
  // show with host names, while the login decides which row is "My Devices".
  const Case cases[] = {
      {"renamed", [&](auto& nm) { peer(nm, 4).ComputedName = "carol-z"; },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-b 100.64.0.5, carol-z 100.64.0.4] | bob[bobs-pc 100.64.0.3]"},
      {"own device renamed with its host", [&](auto& nm) { peer(nm, 2).ComputedNameWithHost = "laptop (new)"; },
       "My Devices[laptop (new) 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5] | bob[bobs-pc 100.64.0.3]"},
      {"computed name gone: host name", [&](auto& nm) { peer(nm, 3).ComputedName.clear(); },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5] | bob[bobs-pc.local 100.64.0.3]"},
      {"first address changed", [&](auto& nm) { peer(nm, 5).Addresses = {*netip::ParsePrefix("fd7a::5/128")}; },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b fd7a::5] | bob[bobs-pc 100.64.0.3]"},
      {"second address added", [&](auto& nm) { peer(nm, 5).Addresses.push_back(*netip::ParsePrefix("fd7a::5/128")); },
       kBase},
      {"address gone", [&](auto& nm) { peer(nm, 5).Addresses.clear(); },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b (no address)!] | bob[bobs-pc 100.64.0.3]"},
      {"address unspecified", [&](auto& nm) { peer(nm, 5).Addresses = {*netip::ParsePrefix("0.0.0.0/32")}; },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b (no address)!] | bob[bobs-pc 100.64.0.3]"},
      {"offline past the cut-off", [&](auto& nm) { peer(nm, 5).LastSeen = now.Add(-97h); },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4] | bob[bobs-pc 100.64.0.3]"},
      {"offline, never seen", [&](auto& nm) { peer(nm, 3).Online = false; },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5]"},
      {"offline, seen within the cut-off", [&](auto& nm) {
         // Both changes are needed: offline 95h ago is still within the 96h cut-off, so nothing
         // changes.
         peer(nm, 4).Online = false;
         peer(nm, 4).LastSeen = now.Add(-95h);
       },
       kBase},
      {"online again, long unseen", [&](auto& nm) { peer(nm, 5).LastSeen = now.Add(-200h), peer(nm, 5).Online = true; },
       kBase},
      {"shared in from another network", [&](auto& nm) { peer(nm, 3).Hostinfo.ShareeNode = true; },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5]"},
      {"moved to another owner", [&](auto& nm) { peer(nm, 5).User = netmap::UserID{8}; },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4] | bob[bobs-pc 100.64.0.3, carol-b 100.64.0.5]"},
      {"moved to the own user (named with host)", [&](auto& nm) { peer(nm, 3).User = netmap::UserID{7}; },
       "My Devices[bobs-pc-host 100.64.0.3, laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5]"},
      {"owner without a profile", [&](auto& nm) { peer(nm, 3).User = netmap::UserID{99}; },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5]"},
      {"owner renamed", [&](auto& nm) { nm.UserProfiles[netmap::UserID{8}].DisplayName = "Bob"; },
       "My Devices[laptop-host 100.64.0.2] | Bob[bobs-pc 100.64.0.3] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5]"},
      {"two owners of one name: by user ID", [&](auto& nm) { nm.UserProfiles[netmap::UserID{8}].DisplayName = "Carol"; },
       "My Devices[laptop-host 100.64.0.2] | Carol[bobs-pc 100.64.0.3] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5]"},
      {"own login changed", [&](auto& nm) { nm.UserProfiles[netmap::UserID{7}].LoginName = "ana@other.example"; },
       "Ana[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5] | bob[bobs-pc 100.64.0.3]"},
      {"another login is the map's user", [&](auto& nm) { nm.User = netmap::UserID{9}; },
       "My Devices[laptop 100.64.0.2] | Carol[carol-a-host 100.64.0.4, carol-b-host 100.64.0.5] | "
       "bob[bobs-pc 100.64.0.3]"},
      {"peer gone", [&](auto& nm) { nm.Peers.erase(nm.Peers.begin() + 2); },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-b 100.64.0.5] | bob[bobs-pc 100.64.0.3]"},
      {"peer added", [&](auto& nm) { nm.Peers.push_back(Peer(6, 10, "zeds", "100.64.0.6/32")); },
       "My Devices[laptop-host 100.64.0.2] | Carol[carol-a 100.64.0.4, carol-b 100.64.0.5] | Zed[zeds 100.64.0.6] | "
       "bob[bobs-pc 100.64.0.3]"},
      {"peers reordered", [&](auto& nm) { std::swap(nm.Peers[2], nm.Peers[3]); }, kBase},
      {"same content", [](auto&) {}, kBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refresh(base());
    ASSERT_EQ(Picture(*app_->ui().dm.menu), kBase);
    auto changed = base();
    // The change is applied to a fresh map object, as a new notification would bring.
    c.change(*changed);
    Refresh(changed);
    EXPECT_EQ(Picture(*app_->ui().dm.menu), c.shown);
    // And back: what changed is seen going the other way too.
    Refresh(base());
    EXPECT_EQ(Picture(*app_->ui().dm.menu), kBase);
  }
}

// A reading made elsewhere is used only for the map it was read from and only while its time still
// fits. Otherwise the section reads the map it is given.
TEST_F(DevicesTest, AReadingMadeOnAnotherThreadIsUsedOnlyForItsMapAndWhileItHolds) {
  Tray();
  deviceMenu& dm = app_->ui().dm;
  const base::Time now = app_->clock().Now();
  auto readElsewhere = [](std::shared_ptr<const netmap::NetworkMap> nm, base::Time at) {
    std::shared_ptr<const DeviceReading> r;
    // The thread is joined at once, so the reading is complete before the UI thread takes it.
    std::thread([&] { r = std::make_shared<DeviceReading>(ReadDevices(nm.get(), at)); }).join();
    return r;
  };
  auto a = Map({Peer(4, 9, "carol-a", "100.64.0.4/32")});
  auto b = Map({Peer(4, 9, "carol-b", "100.64.0.4/32")});
  dm.TakeReading(readElsewhere(a, now));
  // The reading was made from map a at now, so it fits and gives carol-a.
  dm.UpdateMaps(a.get(), now);
  dm.UpdateUI("ana@example.com");
  EXPECT_EQ(Picture(*dm.menu), "Carol[carol-a 100.64.0.4]");

  // Read from another map: the section reads the one it is given.
  dm.TakeReading(readElsewhere(a, now));
  // The pending reading came from map a, so for map b it is dropped and b is read: carol-b.
  dm.UpdateMaps(b.get(), now);
  dm.UpdateUI("ana@example.com");
  EXPECT_EQ(Picture(*dm.menu), "Carol[carol-b 100.64.0.4]");

  // Read before a listed offline peer passed the cut-off, applied after.
  auto c = Map({Peer(4, 9, "carol-c", "100.64.0.4/32"), Peer(6, 10, "recent", "100.64.0.6/32")});
  c->Peers[1]->Online = false;
  c->Peers[1]->LastSeen = now.Add(-95h);
  auto early = readElsewhere(c, now);
  // The peer was 95h unseen at now, so the reading fits until 1h later: 59min fits, 1h does not
  // (96h).
  EXPECT_TRUE(early->Fits(c.get(), now.Add(59min)));
  EXPECT_FALSE(early->Fits(c.get(), now.Add(1h)));
  // A reading made at now does not fit an earlier time either.
  EXPECT_FALSE(early->Fits(c.get(), now.Add(-1s))) << "read for a later time";
  dm.TakeReading(early);
  // Applied at now+2h, the early reading no longer fits. The fresh reading drops the 97h-unseen
  // peer and with it Zed's row.
  dm.UpdateMaps(c.get(), now.Add(2h));
  dm.UpdateUI("ana@example.com");
  EXPECT_EQ(Picture(*dm.menu), "Carol[carol-c 100.64.0.4]");

  // The map's refresh after a notification reads it before it posts.
  SetState(ipn::State::Running, Map({Peer(4, 9, "carol-d", "100.64.0.4/32"), Peer(3, 8, "bobs-pc", "100.64.0.3/32")}));
  ASSERT_TRUE(app_->onContextMenu());
  // The notification's map reaches the menu by the time it opens, with both owners present.
  EXPECT_EQ(Picture(*dm.menu), "Carol[carol-d 100.64.0.4] | bob[bobs-pc 100.64.0.3]");
}

TEST_F(DevicesTest, SkippedLinesComeInTheMapsOrderAndAgainForTheSameMap) {
  Tray();
  // Two users lack profiles (99 twice, 98 once), spread among Carol's devices.
  auto nm = Map({Peer(4, 9, "carol-a", "100.64.0.4/32"), Peer(9, 99, "orphan", "100.64.0.9/32"),
                 Peer(5, 9, "carol-b", "100.64.0.5/32"), Peer(8, 98, "stray", "100.64.0.8/32"),
                 Peer(10, 99, "orphan-2", "100.64.0.10/32")});
  app_->ui().dm.UpdateMaps(nm.get(), app_->clock().Now());
  // Read twice, so every skipped line must come out twice, in the peers' order, without merging
  // repeated user IDs.
  app_->ui().dm.UpdateMaps(nm.get(), app_->clock().Now());
  std::vector<std::string> lines = LinesWith("missing UserProfile");
  // Drops the log prefix before the message so only the text is compared.
  for (auto& l : lines) l = l.substr(l.find("missing UserProfile"));
  const std::vector<std::string> once = {"missing UserProfile for user ID 99", "missing UserProfile for user ID 98",
                                         "missing UserProfile for user ID 99"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(lines, twice);
}

// ---- exit-node section -------------------------------------------------------------

class ExitNodesTest : public SectionsTest {
 protected:
  static netmap::Node Exit(std::string name, bool offersRoutes = true) {
    // The ID is 100 plus the first letter's code, so each one-letter name gets its own ID.
    // StableID "n"+name lets ExitNodeID "na" choose "a". All exits share one address.
    netmap::Node n = Peer(100 + name[0], 8, name, "100.64.1.1/32");
    n.AllowedIPs.push_back(*netip::ParsePrefix("100.64.1.1/32"));
    // Without both default routes the node is not offered as an exit. If chosen anyway, it is
    // listed as "(offline)".
    if (offersRoutes) {
      n.AllowedIPs.push_back(*netip::ParsePrefix("0.0.0.0/0"));
      n.AllowedIPs.push_back(*netip::ParsePrefix("::/0"));
    }
    return n;
  }
  static std::shared_ptr<netmap::NetworkMap> Map(std::vector<std::optional<netmap::Node>> peers) {
    auto nm = std::make_shared<netmap::NetworkMap>();
    nm->Addresses.push_back(*netip::ParsePrefix("100.64.0.1/32"));
    nm->User = netmap::UserID{7};
    nm->Peers = std::move(peers);
    return nm;
  }
  // Prefs as a view, with the chosen ExitNodeID and any advertised routes.
  static ipn::PrefsView Prefs(std::string exitNode, std::vector<std::string> routes = {}) {
    ipn::Prefs p;
    p.ExitNodeID = std::move(exitNode);
    for (const auto& r : routes) p.AdvertiseRoutes.push_back(*netip::ParsePrefix(r));
    return ipn::PrefsView::Of(std::move(p));
  }
};

TEST_F(ExitNodesTest, EntriesTextsAndStates) {
  Tray();
  routerMenu& rm = app_->ui().rm;
  struct Case {
    const char* name;
    std::shared_ptr<netmap::NetworkMap> map;
    std::string chosen;
    bool offline;
    std::vector<std::string> shown;
    std::string checked;
    std::string selected;
  };
  // Without default routes nothing is available. An available exit chosen online keeps its sorted
  // place, while a chosen one without routes, or one missing from the map, goes first after None,
  // marked offline.
  const Case cases[] = {
      {"none available", Map({Peer(2, 8, "plain")}), "", false,
       {"No exit node available", "--", "Preferences", "Allow local network access", "Run exit node..."}, "", ""},
      {"sorted after None", Map({Exit("b"), Exit("a")}), "", false,
       {"Exit node", "None", "a", "b", "--", "Preferences", "Allow local network access", "Run exit node..."}, "None", ""},
      {"chosen, routes dropped", Map({Exit("b"), Exit("a"), Exit("z", false)}), "nz", true,
       {"Exit node", "None", "z (offline)", "a", "b", "--", "Preferences", "Allow local network access", "Run exit node..."},
       "z (offline)", "z"},
      {"chosen, missing", Map({Exit("a")}), "ngone", true,
       {"Exit node", "None", "unknown device (offline)", "a", "--", "Preferences", "Allow local network access",
        "Run exit node..."},
       "unknown device (offline)", "unknown device"},
      {"chosen, online", Map({Exit("a"), Exit("b")}), "nb", false,
       {"Exit node", "None", "a", "b", "--", "Preferences", "Allow local network access", "Run exit node..."}, "b", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's exit nodes so each case starts empty.
    rm.routers.clear();
    // UpdateMap returns true when the chosen exit node is shown as offline.
    EXPECT_EQ(rm.UpdateMap(c.map.get(), Prefs(c.chosen)), c.offline);
    EXPECT_EQ(rm.UpdateUI(), c.shown[0] != "No exit node available");
    EXPECT_EQ(VisibleTexts(*rm.menu), c.shown);
    // Both label rows stay disabled in every case.
    EXPECT_FALSE(rm.noRouterItem->Enabled());
    EXPECT_FALSE(rm.exitNodesLabel->Enabled());
    EXPECT_EQ(CheckedChoice(*rm.menu), c.checked);
    EXPECT_EQ(rm.selectedRouterName(), c.selected);
  }
}

TEST_F(ExitNodesTest, AReadingForAnotherChoiceOrMapIsNotUsed) {
  Tray();
  routerMenu& rm = app_->ui().rm;
  auto other = Map({Exit("b")});
  struct Case {
    const char* name;
    bool fromOtherMap;
    std::string readFor;
    std::string chosen;
    bool offline;
    std::string selected;
  };
  // A reading made for another choice still gives the right selection, as the expected "z" shows.
  // One read from another map is not used: with it, "a" would not be found.
  const Case cases[] = {
      {"same map and choice", false, "nz", "nz", true, "z"},
      {"read for no choice", false, "", "nz", true, "z"},
      {"read for another choice", false, "na", "nz", true, "z"},
      {"read from another map", true, "na", "na", false, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rm.routers.clear();
    auto nm = Map({Exit("a"), Exit("z", false)});  // a new map each time: no walk to reuse
    rm.TakeReading(std::make_shared<ExitNodeReading>(ReadExitNodes((c.fromOtherMap ? other : nm).get(), c.readFor)));
    EXPECT_EQ(rm.UpdateMap(nm.get(), Prefs(c.chosen)), c.offline);
    rm.UpdateUI();
    EXPECT_EQ(rm.selectedRouterName(), c.selected);
  }
}

// Picking one exit node after another on one map reuses what the map's
// walk found: each choice must still show its own selection and offline
// state, not the one the walk was made for.
TEST_F(ExitNodesTest, ChoicesInTurnOnOneMapShowEachChoice) {
  Tray();
  routerMenu& rm = app_->ui().rm;
  // z offers no routes; it appears only while chosen, and then first.
  auto nm = Map({Exit("b"), Exit("a"), Exit("z", false)});
  struct Case {
    std::string chosen;
    bool offline;
    std::vector<std::string> entries;  // between "None" and the separator
    std::string checked;
    std::string selected;
  };
  // Choices come back in turn. Each must show its own selection even though the map's walk was
  // made for an earlier choice.
  const Case cases[] = {
      {"na", false, {"a", "b"}, "a", "a"},
      {"nb", false, {"a", "b"}, "b", "b"},
      {"", false, {"a", "b"}, "None", ""},
      {"nz", true, {"z (offline)", "a", "b"}, "z (offline)", "z"},
      {"na", false, {"a", "b"}, "a", "a"},
      {"ngone", true, {"unknown device (offline)", "a", "b"}, "unknown device (offline)", "unknown device"},
      {"nz", true, {"z (offline)", "a", "b"}, "z (offline)", "z"},
      {"", false, {"a", "b"}, "None", ""},
  };
  int step = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Sprintf("step %d: %q", step++, c.chosen));
    EXPECT_EQ(rm.UpdateMap(nm.get(), Prefs(c.chosen)), c.offline);
    ASSERT_TRUE(rm.UpdateUI());
    std::vector<std::string> shown = VisibleTexts(*rm.menu);
    // Compares only the exit entries between "None" and the separator.
    const auto none = std::find(shown.begin(), shown.end(), "None");
    const auto sep = std::find(shown.begin(), shown.end(), "--");
    ASSERT_TRUE(none != shown.end() && sep != shown.end());
    EXPECT_EQ(std::vector<std::string>(none + 1, sep), c.entries);
    EXPECT_EQ(CheckedChoice(*rm.menu), c.checked);
    EXPECT_EQ(rm.selectedRouterName(), c.selected);
  }
}

// Each new map comes with its reading, as in the program; one that found
// what the last found is applied without a rebuild, so a reading that
// differs in any name or state must still be seen.
TEST_F(ExitNodesTest, EachNewMapsReadingIsShownWhetherOrNotItChanged) {
  Tray();
  routerMenu& rm = app_->ui().rm;
  struct Case {
    const char* name;
    std::function<void(netmap::NetworkMap&)> change;
    bool offline;
    std::vector<std::string> entries;  // between "None" and the separator
    std::string checked;
  };
  // Renames and dropped routes on either node must show. When the chosen one loses its routes, it
  // moves first as offline; when the other does, it leaves the list.
  const Case cases[] = {
      {"first", [](auto&) {}, false, {"a", "b"}, "b"},
      {"the same again", [](auto&) {}, false, {"a", "b"}, "b"},
      {"the chosen one renamed", [](auto& nm) { nm.Peers[1]->ComputedName = "b2"; }, false, {"a", "b2"}, "b2"},
      {"the other one renamed", [](auto& nm) { nm.Peers[0]->ComputedName = "a2"; }, false, {"a2", "b"}, "b"},
      {"the chosen one's routes dropped", [](auto& nm) { nm.Peers[1]->AllowedIPs = {*netip::ParsePrefix("100.64.1.1/32")}; }, true,
       {"b (offline)", "a"}, "b (offline)"},
      {"the other one's routes dropped", [](auto& nm) { nm.Peers[0]->AllowedIPs = {*netip::ParsePrefix("100.64.1.1/32")}; }, false, {"b"}, "b"},
      {"back as first", [](auto&) {}, false, {"a", "b"}, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nm = Map({Exit("a"), Exit("b")});
    c.change(*nm);
    // The reading is made for the same map and choice "nb", as the program pairs them.
    rm.TakeReading(std::make_shared<ExitNodeReading>(ReadExitNodes(nm.get(), "nb")));
    EXPECT_EQ(rm.UpdateMap(nm.get(), Prefs("nb")), c.offline);
    ASSERT_TRUE(rm.UpdateUI());
    std::vector<std::string> shown = VisibleTexts(*rm.menu);
    const auto none = std::find(shown.begin(), shown.end(), "None");
    const auto sep = std::find(shown.begin(), shown.end(), "--");
    ASSERT_TRUE(none != shown.end() && sep != shown.end());
    EXPECT_EQ(std::vector<std::string>(none + 1, sep), c.entries);
    EXPECT_EQ(CheckedChoice(*rm.menu), c.checked);
  }
}

TEST_F(ExitNodesTest, ChoosingClearingAndLanAccessReachTheDaemon) {
  Tray();
  ipn::Prefs p;
  p.WantRunning = true;
  // Running, with one available exit node "a".
  SetState(ipn::State::Running, Map({Exit("a")}), p);
  ASSERT_TRUE(app_->onContextMenu());
  // One entry per available exit node; here just "a".
  ASSERT_EQ(app_->ui().rm.volatileMenuItems.size(), 1u);
  ASSERT_FALSE(app_->ui().rm.volatileMenuItems[0]->Action()->Trigger());
  auto chose = AwaitRequest("PATCH", "/localapi/v0/prefs");
  // Choosing sends the ExitNodeID together with both ExitNodeIDSet and ExitNodeIPSet.
  EXPECT_NE(BodyOf(chose).find("\"ExitNodeID\":\"na\""), std::string::npos) << BodyOf(chose);
  EXPECT_NE(BodyOf(chose).find("\"ExitNodeIDSet\":true"), std::string::npos);
  EXPECT_NE(BodyOf(chose).find("\"ExitNodeIPSet\":true"), std::string::npos);
  // The simulator records a request before it applies it: a key may not be there yet.
  auto pref = [&](std::string_view key) {
    // A missing key yields a null value, so the comparisons fail until the simulator has applied
    // the request.
    boost::json::object prefs = daemon().Prefs();
    const boost::json::value* v = prefs.if_contains(key);
    return v ? *v : boost::json::value();
  };
  EXPECT_TRUE(PollUntil(kWaitLimit, "the daemon's exit node \"na\"", [&] { return pref("ExitNodeID") == "na"; }));

  ASSERT_FALSE(app_->ui().rm.noneItem->Action()->Trigger());
  // The second PATCH to prefs is the clearing one.
  auto cleared = AwaitRequest("PATCH", "/localapi/v0/prefs", 2);
  EXPECT_NE(BodyOf(cleared).find("\"ExitNodeID\":\"\""), std::string::npos) << BodyOf(cleared);
  EXPECT_TRUE(PollUntil(kWaitLimit, "the daemon's exit node cleared", [&] { return pref("ExitNodeID") == ""; }));

  // LAN access is checked only through the daemon's prefs, by polling.
  ASSERT_FALSE(app_->ui().rm.allowLANAccess->Action()->Trigger());
  EXPECT_TRUE(PollUntil(kWaitLimit, "the daemon's exit node LAN access on",
                        [&] { return pref("ExitNodeAllowLANAccess") == true; }));
}

TEST_F(ExitNodesTest, RunExitNodeAsksBeforeTurningOnAndKeepsOtherRoutes) {
  Tray();
  routerMenu& rm = app_->ui().rm;
  // Seeds a running state with these advertised routes and rebuilds the menus, so beExitNode
  // reflects them.
  auto seed = [&](std::vector<std::string> routes) {
    ipn::Prefs p;
    p.WantRunning = true;
    for (const auto& r : routes) p.AdvertiseRoutes.push_back(*netip::ParsePrefix(r));
    SetState(ipn::State::Running, Map({}), p);
    app_->uiUpdateMenus();
  };
  seed({"10.0.0.0/8", "0.0.0.0/0", "::/0"});
  // With both default routes advertised, the row is checked and has no "...", because turning it
  // off asks nothing.
  EXPECT_EQ(rm.beExitNode->Text(), "Run exit node");
  EXPECT_TRUE(rm.beExitNode->Checked());
  ASSERT_FALSE(rm.beExitNode->Action()->Trigger());  // on => off, no question
  EXPECT_TRUE(Logged("toggleExitNode... on => off"));
  EXPECT_TRUE(Desktop::Get().OpenMsgBoxes().empty());
  EXPECT_EQ(rm.beExitNode->Text(), "Run exit node...");
  EXPECT_EQ(boost::json::serialize(daemon().Prefs().at("AdvertiseRoutes")), R"(["10.0.0.0/8"])");

  seed({"10.0.0.0/8"});
  // The headless desktop answers the next question with No.
  Desktop::Get().Answer(kivo::kButtonNo);
  ASSERT_FALSE(rm.beExitNode->Action()->Trigger());
  EXPECT_TRUE(AwaitLogged("exit mode declined"));
  // The decline is logged by a background task, and RunPosted applies the menu update it posted.
  RunPosted();
  EXPECT_FALSE(rm.beExitNode->Checked());
  EXPECT_EQ(rm.beExitNode->Text(), "Run exit node...");
  EXPECT_EQ(boost::json::serialize(daemon().Prefs().at("AdvertiseRoutes")), R"(["10.0.0.0/8"])");

  // Counts the PATCHes so far, so the wait below wants the one after the Yes.
  const size_t patches = RequestsTo("PATCH", "/localapi/v0/prefs");
  Desktop::Get().Answer(kivo::kButtonYes);
  ASSERT_FALSE(rm.beExitNode->Action()->Trigger());
  AwaitRequest("PATCH", "/localapi/v0/prefs", patches + 1);
  EXPECT_TRUE(Logged("exit node confirmed"));
  EXPECT_TRUE(PollUntil(kWaitLimit, "three advertised routes at the daemon",
                        [&] { return daemon().Prefs().at("AdvertiseRoutes").as_array().size() == 3; }));
  RunPosted();
  EXPECT_TRUE(rm.beExitNode->Checked());
  EXPECT_EQ(rm.beExitNode->Text(), "Run exit node");
  // The default routes are appended after the existing route, in this order.
  EXPECT_EQ(boost::json::serialize(daemon().Prefs().at("AdvertiseRoutes")), R"(["10.0.0.0/8","0.0.0.0/0","::/0"])");
  // The help page set for the question's Help button is cleared once it is answered.
  EXPECT_TRUE(PollUntil(kWaitLimit, "the help page cleared after the answer", [&] { return app_->helpURL.Load().empty(); }));
}

TEST_F(ExitNodesTest, MainRowsNameTheChosenExitNode) {
  Tray();
  ipn::Prefs p;
  p.WantRunning = true;
  p.ExitNodeID = "na";
  SetState(ipn::State::Running, Map({Exit("a")}), p);
  ASSERT_TRUE(app_->onContextMenu());
  // Both the exit-node row and the "Start" row name the chosen node by its computed name.
  EXPECT_EQ(app_->ui().rm.menu->Text(), "Exit node (a)");
  const menuItemPtr start = FindItem(*app_->ui().menu, "Start");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->Text(), "Connected, using exit node a");
}

}  // namespace
}  // namespace orvane::ui
