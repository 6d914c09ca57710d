// The device finder window on a real application object (headless
// toolkit): what it lists, typing, keys, the copies and their balloons, new
// maps and the daemon leaving Running; rows made in the background that a
// newer map, a close or the application's end overtakes.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "kivo/clipboard.h"
#include "kivo/headless/text_input.h"
#include "support/poll_until.h"
#include "types/netip/prefix.h"
#include "win/ui/finder/device_finder.h"

namespace orvane::ui {
namespace {

using kivo::headless::Desktop;
using kivo::KeyEvent;
using testing::kWaitLimit;
using testing::PollUntil;

constexpr KeyEvent kDown{kivo::kVirtualKeyDown, false, false};
constexpr KeyEvent kUp{kivo::kVirtualKeyUp, false, false};
constexpr KeyEvent kEnter{kivo::kVirtualKeyReturn, false, false};
constexpr KeyEvent kEsc{kivo::kVirtualKeyEscape, false, false};
constexpr KeyEvent kCopyDns{'C', true, true};

netmap::Node Peer(int64_t id, int64_t user, std::string name, std::string addr, std::string os = "linux") {
  netmap::Node n;
  n.ID = netmap::NodeID{id};
  n.User = netmap::UserID{user};
  n.Name = name + ".orvnet.example.";
  n.ComputedName = name;
  n.ComputedNameWithHost = name;
  n.Hostinfo.Hostname = name;
  n.Hostinfo.OS = os;
  n.Online = true;
  n.Addresses.push_back(*netip::ParsePrefix(addr));
  return n;
}

class DeviceFinderTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Tray();
    finder_ = std::make_unique<DeviceFinder>(Deps([this](std::function<void()> fn) { app_->goTask(std::move(fn)); }));
  }
  DeviceFinderDeps Deps(std::function<void(std::function<void()>)> goTask) {
    DeviceFinderDeps deps;
    deps.owner = app_->mw->Handle();
    deps.goTask = std::move(goTask);
    deps.window = app_->mw.get();
    deps.state = [this] { return app_->State(); };
    deps.netmap = [this] { return app_->NetMap(); };
    deps.now = [this] { return app_->clock().Now(); };
    deps.copyAddress = [this](std::string_view title, std::string_view address) { app_->clipboardIP(title, address); };
    deps.icon = [this] { return app_->getNI(); };
    deps.logf = app_->logf;
    return deps;
  }
  void TearDown() override {
    finder_.reset();
    AppTest::TearDown();
  }

  static std::shared_ptr<netmap::NetworkMap> Map(std::vector<std::optional<netmap::Node>> peers) {
    auto nm = std::make_shared<netmap::NetworkMap>();
    nm->Addresses.push_back(*netip::ParsePrefix("100.64.0.1/32"));
    nm->User = netmap::UserID{7};
    nm->UserProfiles[netmap::UserID{7}] = {netmap::UserID{7}, "ana@example.com", "Ana", ""};
    nm->UserProfiles[netmap::UserID{8}] = {netmap::UserID{8}, "bob@example.com", "Bob", ""};
    nm->SelfNode = Peer(1, 7, "ana-pc", "100.64.0.1/32", "windows");
    nm->Peers = std::move(peers);
    return nm;
  }
  static std::shared_ptr<netmap::NetworkMap> DefaultMap() {
    return Map({Peer(3, 8, "bob-nas", "100.64.0.3/32"), Peer(2, 7, "ana-laptop", "100.64.0.2/32", "macOS"),
                Peer(4, 8, "bob-phone", "100.64.0.4/32", "android")});
  }
  void SetState(ipn::State st, std::shared_ptr<netmap::NetworkMap> nm) {
    ipn::Notify n = StateOnly(st);
    n.NetMap = std::move(nm);
    app_->notify(n);
    RunPosted();
    finder_->Refresh();
    AwaitRows(*finder_);
  }
  // Runs what the UI thread is posted until `f` has the rows it waits for.
  void AwaitRows(DeviceFinder& f) {
    EXPECT_TRUE(PollUntil(kWaitLimit, "the finder's rows", [&] {
      RunPosted();
      return !f.Building();
    }));
  }
  // Opens the finder and waits until it shows.
  void OpenShown() {
    ASSERT_FALSE(finder_->Open());
    AwaitRows(*finder_);
    ASSERT_TRUE(finder_->dialog()->Visible());
  }
  std::vector<std::string> Rows(int column = 0) {
    std::vector<std::string> out;
    kivo::NativeListView& shown = finder_->list()->native_list();
    for (int i = 0; i < shown.ShownRowCount(); ++i) out.push_back(shown.ShownCellText(i, column));
    return out;
  }
  std::string SelectedName() {
    const int row = finder_->list()->native_list().ShownSelected();
    return row < 0 ? "" : finder_->list()->native_list().ShownCellText(row, 0);
  }
  void Type(std::string_view text) { kivo::headless::TypeInto(finder_->searchBox()->native_edit(), text); }
  void BoxKey(const KeyEvent& k) { kivo::headless::KeyDown(finder_->searchBox()->native_edit(), k); }
  void ListKey(const KeyEvent& k) { kivo::headless::KeyDown(finder_->list()->native_list(), k); }
  const kivo::headless::Balloon& Balloon() { return *TrayRecord().current; }

  std::unique_ptr<DeviceFinder> finder_;
};

TEST_F(DeviceFinderTest, OpensFocusedOnAnEmptySearchWithEveryListedDevice) {
  SetState(ipn::State::Running, DefaultMap());
  ASSERT_NO_FATAL_FAILURE(OpenShown());
  ASSERT_TRUE(finder_->IsOpen());
  EXPECT_EQ(finder_->dialog()->Title(), "Find a device");
  EXPECT_EQ(finder_->dialog()->FocusedWidget(), finder_->searchBox());
  EXPECT_EQ(finder_->searchBox()->native_edit().ShownCueText(), "Search by name, address, owner or OS");
  EXPECT_EQ(finder_->searchBox()->AccessibleName(), "Search devices");
  EXPECT_EQ(finder_->list()->AccessibleName(), "Devices");
  EXPECT_EQ(finder_->list()->native_list().ShownColumnTitles(),
            (std::vector<std::string>{"Device", "Address", "Owner", "OS", "Status"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ana-laptop", "ana-pc (this device)", "bob-nas", "bob-phone"}));
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"Ana", "Ana", "Bob", "Bob"}));
  EXPECT_EQ(Rows(4), (std::vector<std::string>{"Online", "Online", "Online", "Online"}));
  EXPECT_EQ(finder_->statusLine()->Text(), "4 of 4 devices");
  EXPECT_EQ(SelectedName(), "ana-laptop");
}

TEST_F(DeviceFinderTest, TypingFiltersAtEveryKeystrokeAndANewMapKeepsTheSelectedDevice) {
  SetState(ipn::State::Running, DefaultMap());
  ASSERT_NO_FATAL_FAILURE(OpenShown());
  Type("bo");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"bob-nas", "bob-phone"}));
  EXPECT_EQ(finder_->statusLine()->Text(), "2 of 4 devices");
  Type("b phone");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"bob-phone"}));
  kivo::headless::Backspace(finder_->searchBox()->native_edit());  // "bob phon"
  kivo::headless::Backspace(finder_->searchBox()->native_edit());
  kivo::headless::Backspace(finder_->searchBox()->native_edit());
  kivo::headless::Backspace(finder_->searchBox()->native_edit());
  kivo::headless::Backspace(finder_->searchBox()->native_edit());
  kivo::headless::Backspace(finder_->searchBox()->native_edit());  // "bob"
  EXPECT_EQ(Rows(), (std::vector<std::string>{"bob-nas", "bob-phone"}));
  finder_->list()->SetSelected(1);
  EXPECT_EQ(SelectedName(), "bob-phone");

  // A new map with a device that sorts before it: the same device stays
  // selected, at its new place.
  auto nm = DefaultMap();
  nm->Peers.push_back(Peer(5, 8, "bob-aaa", "100.64.0.5/32"));
  SetState(ipn::State::Running, nm);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"bob-aaa", "bob-nas", "bob-phone"}));
  EXPECT_EQ(SelectedName(), "bob-phone");
  EXPECT_EQ(finder_->statusLine()->Text(), "3 of 5 devices");
  // The selected device left: the first row is selected.
  SetState(ipn::State::Running, Map({Peer(3, 8, "bob-nas", "100.64.0.3/32")}));
  EXPECT_EQ(SelectedName(), "bob-nas");
  Type("zzz");
  EXPECT_EQ(Rows(), (std::vector<std::string>{}));
  EXPECT_EQ(finder_->list()->native_list().ShownSelected(), -1);
  EXPECT_EQ(finder_->statusLine()->Text(), "0 of 2 devices");
}

TEST_F(DeviceFinderTest, KeysMoveBetweenBoxAndListAndCopyWithTheMenusBalloon) {
  SetState(ipn::State::Running, DefaultMap());
  ASSERT_NO_FATAL_FAILURE(OpenShown());
  Type("bob");
  // Enter in the box copies the selected (first) device's address.
  BoxKey(kEnter);
  EXPECT_EQ(*Desktop::Get().ClipboardText(), "100.64.0.3");
  EXPECT_EQ(Balloon().title, "bob-nas");
  EXPECT_EQ(Balloon().text, "Copied the IP address (100.64.0.3) to the Clipboard");

  // Down goes into the list, then moves there; Enter copies that one.
  BoxKey(kDown);
  EXPECT_EQ(finder_->dialog()->FocusedWidget(), finder_->list());
  ListKey(kDown);
  EXPECT_EQ(SelectedName(), "bob-phone");
  ListKey(kEnter);
  EXPECT_EQ(*Desktop::Get().ClipboardText(), "100.64.0.4");
  EXPECT_EQ(Balloon().title, "bob-phone");
  // Ctrl+Shift+C: the DNS name without its trailing dot.
  ListKey(kCopyDns);
  EXPECT_EQ(*Desktop::Get().ClipboardText(), "bob-phone.orvnet.example");
  EXPECT_EQ(Balloon().title, "bob-phone");
  EXPECT_EQ(Balloon().text, "Copied the DNS name (bob-phone.orvnet.example) to the Clipboard");
  // Up from the top row goes back to the box.
  ListKey(kUp);
  EXPECT_EQ(finder_->dialog()->FocusedWidget(), finder_->list());
  ListKey(kUp);
  EXPECT_EQ(finder_->dialog()->FocusedWidget(), finder_->searchBox());
  BoxKey(kCopyDns);
  EXPECT_EQ(*Desktop::Get().ClipboardText(), "bob-nas.orvnet.example");
  // A double click copies the row clicked.
  finder_->list()->DoubleClick(1);
  EXPECT_EQ(*Desktop::Get().ClipboardText(), "100.64.0.4");

  // A clipboard another program holds: nothing copied, the reason logged.
  Desktop::Get().SetClipboardHeld(true);
  BoxKey(kEnter);
  BoxKey(kCopyDns);
  Desktop::Get().SetClipboardHeld(false);
  EXPECT_EQ(CountLogged("unable to clear clipboard"), 2);

  // Esc closes; the next opening starts afresh, in the same place.
  const kivo::Rect moved{40, 50, 700, 500};
  finder_->dialog()->SetWindowBounds(moved);
  BoxKey(kEsc);
  EXPECT_FALSE(finder_->IsOpen());
  EXPECT_FALSE(finder_->dialog()->Visible());
  ASSERT_NO_FATAL_FAILURE(OpenShown());
  EXPECT_EQ(finder_->searchBox()->Text(), "");
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(finder_->dialog()->WindowBounds(), moved);
  EXPECT_EQ(finder_->dialog()->FocusedWidget(), finder_->searchBox());
}

TEST_F(DeviceFinderTest, OpeningAgainBringsTheSameWindowForwardAsItIs) {
  SetState(ipn::State::Running, DefaultMap());
  ASSERT_NO_FATAL_FAILURE(OpenShown());
  kivo::Dialog* first = finder_->dialog();
  Type("nas");
  ASSERT_NO_FATAL_FAILURE(OpenShown());
  EXPECT_EQ(finder_->dialog(), first);
  EXPECT_EQ(finder_->searchBox()->Text(), "nas");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"bob-nas"}));
}

TEST_F(DeviceFinderTest, NotRunningShowsNotConnectedAndAnEmptyListUntilRunningAgain) {
  SetState(ipn::State::Stopped, DefaultMap());
  ASSERT_NO_FATAL_FAILURE(OpenShown());
  EXPECT_EQ(finder_->statusLine()->Text(), "Not connected");
  EXPECT_EQ(Rows(), (std::vector<std::string>{}));
  ASSERT_FALSE(kivo::clipboard::Clear(app_->mw->Handle()));
  BoxKey(kEnter);  // nothing to copy
  BoxKey(kCopyDns);
  EXPECT_FALSE(Desktop::Get().ClipboardText().has_value());
  Type("bob");
  SetState(ipn::State::Running, DefaultMap());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"bob-nas", "bob-phone"}));
  EXPECT_EQ(finder_->statusLine()->Text(), "2 of 4 devices");
  SetState(ipn::State::Starting, DefaultMap());
  EXPECT_EQ(finder_->statusLine()->Text(), "Not connected");
  EXPECT_EQ(finder_->list()->native_list().ShownRowCount(), 0);
}

// A finder whose background tasks wait until the test runs them, one at a
// time and in any order, so that builds overlap and land late as they can
// on a busy machine.
class DeviceFinderBuildTest : public DeviceFinderTest {
 protected:
  void SetUp() override {
    DeviceFinderTest::SetUp();
    finder_ = std::make_unique<DeviceFinder>(Deps([this](std::function<void()> fn) { builds_.push_back(std::move(fn)); }));
  }
  // The daemon says `st` and `nm`; the finder sees it, its builds stay queued.
  void Publish(ipn::State st, std::shared_ptr<netmap::NetworkMap> nm) {
    ipn::Notify n = StateOnly(st);
    n.NetMap = std::move(nm);
    app_->notify(n);
    RunPosted();
    finder_->Refresh();
  }
  // Runs the build started `nth` (from 0), then what it posted to the UI thread.
  void RunBuild(size_t nth) {
    ASSERT_LT(nth, builds_.size());
    ASSERT_TRUE(builds_[nth]) << "build " << nth << " ran already";
    std::function<void()> build = std::move(builds_[nth]);
    builds_[nth] = nullptr;
    build();
    RunPosted();
  }
  static std::shared_ptr<netmap::NetworkMap> MapWith(std::string name) {
    return Map({Peer(9, 8, std::move(name), "100.64.0.9/32")});
  }

  std::vector<std::function<void()>> builds_;
};

TEST_F(DeviceFinderBuildTest, OpensOnlyWithTheRowsOfTheNewestMapAndABurstCostsTwoBuilds) {
  Publish(ipn::State::Running, DefaultMap());
  ASSERT_FALSE(finder_->Open());
  ASSERT_EQ(builds_.size(), 1u);
  EXPECT_TRUE(finder_->IsOpen());
  EXPECT_FALSE(finder_->dialog()->Visible());  // not before it has its rows
  // Two more maps while the first build runs: they wait, the newest only.
  Publish(ipn::State::Running, MapWith("bob-tv"));
  Publish(ipn::State::Running, MapWith("bob-car"));
  EXPECT_EQ(builds_.size(), 1u);

  // The first map's rows are stale when they come: dropped, and the newest
  // map's build starts.
  ASSERT_NO_FATAL_FAILURE(RunBuild(0));
  EXPECT_FALSE(finder_->dialog()->Visible());
  EXPECT_EQ(Rows(), (std::vector<std::string>{}));
  EXPECT_TRUE(finder_->Building());
  ASSERT_EQ(builds_.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(RunBuild(1));
  EXPECT_FALSE(finder_->Building());
  EXPECT_TRUE(finder_->dialog()->Visible());
  EXPECT_EQ(finder_->dialog()->FocusedWidget(), finder_->searchBox());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ana-pc (this device)", "bob-car"}));
  EXPECT_EQ(finder_->statusLine()->Text(), "2 of 2 devices");
  EXPECT_EQ(SelectedName(), "ana-pc (this device)");
}

TEST_F(DeviceFinderBuildTest, RowsOvertakenByANewerBuildACloseOrTheDaemonStoppingNeverShow) {
  Publish(ipn::State::Running, DefaultMap());
  ASSERT_FALSE(finder_->Open());
  // The daemon stops while the rows are made: "Not connected" at once, shown.
  Publish(ipn::State::Stopped, DefaultMap());
  EXPECT_TRUE(finder_->dialog()->Visible());
  EXPECT_EQ(finder_->statusLine()->Text(), "Not connected");
  EXPECT_FALSE(finder_->Building());
  // Running again with another map: its build starts at once, beside the
  // first, which lands while it runs and is dropped.
  Publish(ipn::State::Running, MapWith("bob-tv"));
  ASSERT_EQ(builds_.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(RunBuild(0));
  EXPECT_EQ(Rows(), (std::vector<std::string>{}));
  EXPECT_EQ(finder_->statusLine()->Text(), "Not connected");
  EXPECT_TRUE(finder_->Building());
  ASSERT_NO_FATAL_FAILURE(RunBuild(1));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ana-pc (this device)", "bob-tv"}));
  EXPECT_EQ(finder_->statusLine()->Text(), "2 of 2 devices");

  // Stopped while a new map's rows are made: they never replace "Not connected".
  Publish(ipn::State::Running, MapWith("bob-car"));
  Publish(ipn::State::Stopped, MapWith("bob-car"));
  ASSERT_NO_FATAL_FAILURE(RunBuild(2));
  EXPECT_EQ(Rows(), (std::vector<std::string>{}));
  EXPECT_EQ(finder_->statusLine()->Text(), "Not connected");

  // Closed while its rows are made, showing older rows or not shown yet:
  // it stays closed, and opens afresh.
  Publish(ipn::State::Running, DefaultMap());
  ASSERT_NO_FATAL_FAILURE(RunBuild(3));
  EXPECT_EQ(Rows().size(), 4u);
  Publish(ipn::State::Running, MapWith("bob-tv"));
  BoxKey(kEsc);
  ASSERT_FALSE(finder_->IsOpen());
  ASSERT_NO_FATAL_FAILURE(RunBuild(4));
  EXPECT_FALSE(finder_->IsOpen());
  EXPECT_FALSE(finder_->dialog()->Visible());
  EXPECT_EQ(Rows(), (std::vector<std::string>{}));
  ASSERT_FALSE(finder_->Open());
  finder_->Close();
  EXPECT_FALSE(finder_->IsOpen());
  ASSERT_NO_FATAL_FAILURE(RunBuild(5));
  EXPECT_FALSE(finder_->dialog()->Visible());
  EXPECT_EQ(Rows(), (std::vector<std::string>{}));
  ASSERT_FALSE(finder_->Open());
  ASSERT_NO_FATAL_FAILURE(RunBuild(6));
  EXPECT_TRUE(finder_->dialog()->Visible());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ana-pc (this device)", "bob-tv"}));
}

TEST_F(DeviceFinderBuildTest, TheSelectionWhenTheNewRowsArriveIsKept) {
  Publish(ipn::State::Running, DefaultMap());
  ASSERT_FALSE(finder_->Open());
  ASSERT_NO_FATAL_FAILURE(RunBuild(0));
  finder_->list()->SetSelected(3);
  ASSERT_EQ(SelectedName(), "bob-phone");
  // A new map with a device that sorts first: until its rows are made the
  // shown ones stay, and the user moves on meanwhile.
  auto nm = DefaultMap();
  nm->Peers.push_back(Peer(5, 7, "ana-aaa", "100.64.0.5/32"));
  Publish(ipn::State::Running, nm);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ana-laptop", "ana-pc (this device)", "bob-nas", "bob-phone"}));
  finder_->list()->SetSelected(2);
  ASSERT_NO_FATAL_FAILURE(RunBuild(1));
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"ana-aaa", "ana-laptop", "ana-pc (this device)", "bob-nas", "bob-phone"}));
  EXPECT_EQ(SelectedName(), "bob-nas");
  // Typed while the rows are made: the new rows come filtered.
  Publish(ipn::State::Running, DefaultMap());
  Type("phone");
  ASSERT_NO_FATAL_FAILURE(RunBuild(2));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"bob-phone"}));
  EXPECT_EQ(finder_->statusLine()->Text(), "1 of 4 devices");
}

TEST_F(DeviceFinderBuildTest, TheFinderOrTheApplicationGoingAwayWhileRowsAreMadeIsSafe) {
  Publish(ipn::State::Running, DefaultMap());
  ASSERT_FALSE(finder_->Open());
  // The finder goes; its build ends later and posts rows nobody takes.
  finder_.reset();
  ASSERT_NO_FATAL_FAILURE(RunBuild(0));

  finder_ = std::make_unique<DeviceFinder>(Deps([this](std::function<void()> fn) { builds_.push_back(std::move(fn)); }));
  ASSERT_FALSE(finder_->Open());
  // The application ends: its window drops what is posted after, the
  // finder goes with the menus, then the build ends.
  app_->Dispose();
  finder_.reset();
  ASSERT_NO_FATAL_FAILURE(RunBuild(1));
  EXPECT_FALSE(app_->mw->HasPosted());
}

// The application's own finder, opened from its row in the real menu.
class DeviceFinderRowTest : public DeviceFinderTest {
 protected:
  std::vector<std::string> DevicesRows() {
    std::vector<std::string> out;
    for (const auto& c : app_->ui().dm.menu->items()) out.push_back(c->typ() == itemType::itemSeparator ? "--" : c->Text());
    return out;
  }
  void SetAppState(ipn::State st, std::shared_ptr<netmap::NetworkMap> nm) {
    ipn::Notify n = StateOnly(st);
    n.NetMap = std::move(nm);
    app_->notify(n);
    RunPosted();
    AwaitRows(*app_->ui().fr.finder());
  }
};

TEST_F(DeviceFinderRowTest, TheRowComesFirstInNetworkDevicesOpensTheFinderAndBringsItForward) {
  SetAppState(ipn::State::Running, DefaultMap());
  ASSERT_TRUE(app_->onContextMenu());
  EXPECT_TRUE(app_->ui().dm.menu->Enabled());
  // No account is current here, so every owner has a submenu of its own.
  EXPECT_EQ(DevicesRows(), (std::vector<std::string>{"&Find a device...", "--", "Ana", "Bob"}));
  // Each opening of the menu refills the submenu: still once, still first.
  ASSERT_TRUE(app_->onContextMenu());
  EXPECT_EQ(DevicesRows(), (std::vector<std::string>{"&Find a device...", "--", "Ana", "Bob"}));
  EXPECT_EQ(app_->ui().fr.item()->path(), "Devices -> FindDevice");

  ASSERT_FALSE(app_->ui().fr.item()->Action()->Trigger());
  ASSERT_TRUE(app_->ui().fr.finder()->IsOpen());
  AwaitRows(*app_->ui().fr.finder());
  EXPECT_TRUE(app_->ui().fr.finder()->dialog()->Visible());
  kivo::Dialog* window = app_->ui().fr.finder()->dialog();
  kivo::headless::TypeInto(app_->ui().fr.finder()->searchBox()->native_edit(), "phone");
  ASSERT_FALSE(app_->ui().fr.item()->Action()->Trigger());
  EXPECT_EQ(app_->ui().fr.finder()->dialog(), window);
  EXPECT_EQ(app_->ui().fr.finder()->searchBox()->Text(), "phone");

  // The finder follows the application's own updates: a new map, a state.
  auto nm = DefaultMap();
  nm->Peers.push_back(Peer(6, 8, "bob-phone2", "100.64.0.6/32"));
  SetAppState(ipn::State::Running, nm);
  EXPECT_EQ(app_->ui().fr.finder()->model().Shown(), 2);
  SetAppState(ipn::State::Stopped, nm);
  EXPECT_EQ(app_->ui().fr.finder()->statusLine()->Text(), "Not connected");
  ASSERT_TRUE(app_->onContextMenu());
  EXPECT_FALSE(app_->ui().dm.menu->Enabled());
}

TEST_F(DeviceFinderRowTest, ABurstOfMapsWhileRowsAreMadeOnTheApplicationsTasksEndsWithTheNewest) {
  SetAppState(ipn::State::Running, DefaultMap());
  ASSERT_FALSE(app_->ui().fr.item()->Action()->Trigger());
  DeviceFinder& finder = *app_->ui().fr.finder();
  for (int i = 0; i < 20; ++i) {
    auto nm = DefaultMap();
    nm->Peers.push_back(Peer(100 + i, 8, "bob-" + std::to_string(i), base::Sprintf("100.64.1.%d/32", i)));
    ipn::Notify n = StateOnly(ipn::State::Running);
    n.NetMap = std::move(nm);
    app_->notify(n);
    RunPosted();  // the refresh: a build starts or waits, while others run
  }
  AwaitRows(finder);
  EXPECT_TRUE(finder.dialog()->Visible());
  ASSERT_EQ(finder.model().Total(), 5);
  EXPECT_EQ(finder.model().ShownAt(2).name, "bob-19");
  EXPECT_EQ(finder.model().ShownIndexOf(netmap::NodeID{118}), -1);
  EXPECT_EQ(finder.statusLine()->Text(), "5 of 5 devices");
}

TEST_F(DeviceFinderRowTest, ManyRowsReplacedFreedElsewhereAndTheApplicationEndingWhileRowsAreMadeAreSafe) {
  // Enough devices that replaced rows are freed on a background task.
  auto bigMap = [](int first) {
    std::vector<std::optional<netmap::Node>> peers;
    for (int i = 0; i < 5000; ++i) {
      peers.push_back(Peer(first + i, 8, base::Sprintf("host-%d", first + i),
                           base::Sprintf("100.65.%d.%d/32", i / 250, i % 250)));
    }
    return Map(std::move(peers));
  };
  SetAppState(ipn::State::Running, bigMap(100));
  ASSERT_FALSE(app_->ui().fr.item()->Action()->Trigger());
  DeviceFinder& finder = *app_->ui().fr.finder();
  AwaitRows(finder);
  EXPECT_EQ(finder.model().Total(), 5001);
  SetAppState(ipn::State::Running, bigMap(10000));
  EXPECT_EQ(finder.model().ShownAt(1).name, "host-10000");
  finder.Close();
  ASSERT_FALSE(app_->ui().fr.item()->Action()->Trigger());
  AwaitRows(finder);
  EXPECT_EQ(finder.model().Total(), 5001);

  // A new map, and the application ends before its rows can arrive (only
  // the UI thread's queue, which nobody runs from here on, brings them).
  ipn::Notify n = StateOnly(ipn::State::Running);
  n.NetMap = bigMap(20000);
  app_->notify(n);
  RunPosted();
  ASSERT_TRUE(finder.Building());
  finder_.reset();
  // The finder goes with the menus and the window drops what is posted
  // after; the application waits for its tasks as it goes.
  app_->Dispose();
  app_.reset();
}

}  // namespace
}  // namespace orvane::ui
