// The device finder window on a real application object (headless
// toolkit): what it lists, typing, keys, the copies and their balloons, new
// maps and the daemon leaving Running; rows made in the background that a
// newer map, a close or the application's end overtakes.
#include <gtest/gtest.h>

#include <deque>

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

}  // namespace
}  // namespace orvane::ui
