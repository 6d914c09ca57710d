// Notifications, connection errors, clicks and the tray's status, on a real
// application object against the simulator (headless toolkit).
#include <cstdlib>
#include <future>

#include "app_fixture.h"
#include "ipn/prefs.h"
#include "util/winutil/memory_registry.h"
#include "win/ui/error_box.h"

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;
using kivo::headless::Desktop;

using EventsTest = AppTest;

// Only Prefs is set, so notify gets a prefs-only notification with no state, map or error.
ipn::Notify WithPrefs(ipn::Prefs p) {
  ipn::Notify n;
  n.Prefs = ipn::PrefsView::Of(std::move(p));
  return n;
}

TEST_F(EventsTest, RepeatedStateAndPrefsPostNothingButRefreshProfiles) {
  Tray();
  ipn::Prefs p;
  p.WantRunning = true;
  app_->notify(StateOnly(ipn::State::Stopped));
  app_->notify(WithPrefs(p));
  RunPosted();
  // Baseline after the first state and prefs pair; the repeated pair below must add exactly two
  // profile requests and nothing else.
  const size_t profileCalls = RequestsTo("GET", "/localapi/v0/profiles/current");

  app_->notify(StateOnly(ipn::State::Stopped));
  p.Egg = true;  // differs only in Egg: counts as unchanged
  app_->notify(WithPrefs(p));
  // An unchanged state and unchanged prefs post no UI work.
  EXPECT_FALSE(app_->mw->HasPosted());
  // Each of the two notifications still fetches the current profile, one request each: baseline
  // plus 2.
  EXPECT_EQ(RequestsTo("GET", "/localapi/v0/profiles/current"), profileCalls + 2);
}

TEST_F(EventsTest, StateChangeSetsToolTipBalloonAndIcon) {
  Tray();
  app_->notify(StateOnly(ipn::State::NeedsLogin));
  // RunPosted runs the UI work that notify posted, so the tooltip, balloon and icon are applied
  // before they are checked.
  RunPosted();
  EXPECT_EQ(app_->getNI()->ToolTip(), "Orvane: Please log in.");
  ASSERT_TRUE(TrayRecord().current);
  EXPECT_EQ(TrayRecord().current->title, "Orvane Authentication Needed");
  EXPECT_EQ(TrayRecord().current->text, "Click the Orvane icon to log in.");
  EXPECT_EQ(TrayRecord().current->kind, kivo::kBalloonCustom);
  // The log records the transition from the initial NoState.
  EXPECT_TRUE(Logged("stateChanged: NoState -> NeedsLogin"));

  app_->notify(StateOnly(ipn::State::Stopped));
  RunPosted();
  EXPECT_EQ(app_->getNI()->ToolTip(), "Orvane: Disconnected. Click to connect.");
  // balloons keeps the history; its last entry is the login balloon, now marked withdrawn.
  EXPECT_TRUE(TrayRecord().balloons.back().withdrawn) << "Stopped withdraws the login balloon";
  EXPECT_EQ(app_->getNI()->Icon()->resource_id(), 10) << "down, theme unknown: the fallback picture";
}

TEST_F(EventsTest, ErrMessageWhileInUseByOtherUserIsKeptForTheClick) {
  Tray();
  ipn::Notify n = StateOnly(ipn::State::InUseOtherUser);
  n.ErrMessage = "held by bob";
  app_->notify(n);  // no box: the process would end otherwise
  // The error is kept rather than shown, so no box is open after notify.
  EXPECT_TRUE(Desktop::Get().OpenMsgBoxes().empty());
  // Queues an OK for the box the click opens, so trayClicked returns instead of waiting on it.
  Desktop::Get().Answer(kivo::kButtonOK);
  app_->trayClicked();
  EXPECT_TRUE(Logged("trayClicked: errMessage: held by bob"));
}

TEST_F(EventsTest, RefusedWatchMeansInUseOtherUserAndRepeatsPostNothing) {
  Tray();
  // A stale error set beforehand must be cleared by the refused watch.
  app_->curBackendError.Store("old");
  // A 401 from the bus watch is taken as another user holding the daemon.
  app_->handleWatchIPNBusErr(base::Error("401 Unauthorized"));
  EXPECT_EQ(app_->State(), ipn::State::InUseOtherUser);
  EXPECT_EQ(app_->curBackendError.Load(), "");
  RunPosted();
  // The same error with the state already InUseOtherUser posts nothing more.
  app_->handleWatchIPNBusErr(base::Error("401 Unauthorized"));
  EXPECT_FALSE(app_->mw->HasPosted());
}

TEST_F(EventsTest, UnreachableDaemonIsExplainedByServiceStateInsteadOfTheMenu) {
  Tray();
  const std::pair<const char*, const char*> cases[] = {
      {"ServiceNotExist", "Orvane service not installed on this machine."},
      {"Running", "Failed to connect to Orvane service."},
      {"Stopped", "Orvane service stopped."},
      {"ServiceErrorChecking", "Failed to connect to Orvane service and failed to query its state."},
      {"UnknownState:0x7", "Failed to connect to Orvane service (UnknownState:0x7)"},
  };
  // Each case sets the service state through the environment and expects its explanation to lead
  // the stored error text.
  for (auto [state, message] : cases) {
    ::setenv("ORVANE_TEST_SERVICE_STATE", state, 1);
    app_->handleWatchIPNBusErr(base::Error("connection refused"));
    std::string text = app_->curBackendError.Load();
    EXPECT_TRUE(text.starts_with(std::string(message) + "\r\n\r\nVersion ")) << text;
    // After the version block the text ends with the fixture's LogID (64 'a' characters) and the
    // copy hint, each followed by CRLF.
    EXPECT_TRUE(text.ends_with("\r\n\r\nLogID: " + std::string(64, 'a') + "\r\n(Ctrl-C to copy this text)\r\n"))
        << text;
  }
  ::unsetenv("ORVANE_TEST_SERVICE_STATE");
  EXPECT_TRUE(Logged("watchBackend: Connect: connection refused"));
  // The first case's service state is logged along with the connect error.
  EXPECT_TRUE(Logged("service state: ServiceNotExist"));

  // Queues an OK for the explanation box that onContextMenu opens.
  Desktop::Get().Answer(kivo::kButtonOK);
  // With a backend error stored, onContextMenu shows it and returns false instead of opening the
  // menu.
  EXPECT_FALSE(app_->onContextMenu()) << "the explanation is shown instead of the menu";
}

TEST_F(EventsTest, ExitNodeVanishingAndComingBack) {
  Tray();
  // Without exitRoutes the peer has only its own address; the two default routes are what make it
  // an exit node.
  auto exitPeer = [](bool exitRoutes) {
    netmap::Node n;
    n.StableID = "nEXIT";
    n.ComputedName = "exit";
    n.AllowedIPs.push_back(*netip::ParsePrefix("100.64.0.3/32"));
    if (exitRoutes) {
      n.AllowedIPs.push_back(*netip::ParsePrefix("0.0.0.0/0"));
      n.AllowedIPs.push_back(*netip::ParsePrefix("::/0"));
    }
    return n;
  };
  auto withMap = [&](std::vector<std::optional<netmap::Node>> peers) {
    auto nm = std::make_shared<netmap::NetworkMap>();
    nm->Addresses.push_back(*netip::ParsePrefix("100.64.0.1/32"));
    nm->Peers = std::move(peers);
    ipn::Notify n;
    n.NetMap = nm;
    return n;
  };
  ipn::Prefs p;
  p.WantRunning = true;
  p.ExitNodeID = "nEXIT";
  ipn::Notify first = withMap({exitPeer(true)});
  first.State = ipn::State::Running;
  first.Prefs = ipn::PrefsView::Of(p);
  // Running with the chosen exit node present and offering default routes gives the tunnel icon.
  app_->notify(first);
  RunPosted();
  EXPECT_EQ(app_->getNI()->Icon()->resource_id(), 15) << "tunnel";

  // A map without the exit peer switches the icon to tunnelError and raises the "Connection lost"
  // balloon.
  app_->notify(withMap({}));
  RunPosted();
  EXPECT_EQ(app_->getNI()->Icon()->resource_id(), 16) << "tunnelError";
  ASSERT_TRUE(TrayRecord().current);
  EXPECT_EQ(TrayRecord().current->title, "Connection lost");
  app_->notify(withMap({exitPeer(false)}));  // still not an exit node: no second balloon
  RunPosted();
  int lost = 0;
  // Counted over the whole balloon history, so a repeat balloon would show as 2.
  for (const auto& b : TrayRecord().balloons) lost += b.title == "Connection lost";
  EXPECT_EQ(lost, 1);

  // Balloon count before the exit node comes back; its return must change the icon only.
  const size_t balloons = TrayRecord().balloons.size();
  app_->notify(withMap({exitPeer(true)}));
  RunPosted();
  EXPECT_EQ(app_->getNI()->Icon()->resource_id(), 15);
  EXPECT_EQ(TrayRecord().balloons.size(), balloons);
}

TEST_F(EventsTest, TaskbarThemePicksTheVariant) {
  Tray();
  constexpr auto kKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  // Values other than 0 and 1 (2 and 9 here) get the same fallback as a missing value.
  const std::pair<int, int> cases[] = {{0, 7}, {1, 4}, {2, 10}, {9, 10}};  // down: dark 4, light 7, fallback 10
  for (auto [theme, want] : cases) {
    // Writes the in-memory registry that the application reads in these tests.
    winutil::memreg::SetDword(winutil::RegRoot::kCurrentUser, kKey, "SystemUsesLightTheme", theme);
    app_->uiUpdateIcon();
    EXPECT_EQ(app_->getNI()->Icon()->resource_id(), want) << theme;
  }
  // With the key gone the theme is unknown and the fallback picture returns.
  winutil::memreg::DeleteTree(winutil::RegRoot::kCurrentUser, kKey);
  app_->uiUpdateIcon();
  EXPECT_EQ(app_->getNI()->Icon()->resource_id(), 10);
}

TEST_F(EventsTest, ExpiryWarningOncePerEntryIntoRunning) {
  Tray();
  // Builds a map whose key expires `in` from now by the real clock.
  auto mapExpiring = [&](base::Duration in) {
    auto nm = std::make_shared<netmap::NetworkMap>();
    nm->Addresses.push_back(*netip::ParsePrefix("100.64.0.1/32"));
    nm->Expiry = base::RealClock().Now().Add(in);
    ipn::Notify n;
    n.NetMap = nm;
    return n;
  };
  auto warnings = [&] {
    int n = 0;
    for (const auto& b : TrayRecord().balloons) n += b.title == "Your network login will expire soon";
    return n;
  };
  // 23h falls inside the default 24h notice window, so entering Running raises the warning.
  ipn::Notify n = mapExpiring(23h);
  n.State = ipn::State::Running;
  app_->notify(n);
  RunPosted();
  EXPECT_EQ(warnings(), 1);
  // While the key is about to expire, the tooltip asks for a session refresh.
  EXPECT_EQ(app_->getNI()->ToolTip(), "Orvane: Please refresh your session.");

  // Through NoState (a daemon restart): the flag stays, nothing new.
  app_->notify(StateOnly(ipn::State::NoState));
  // Re-entering Running through NoState keeps the warned flag, so no second warning appears.
  app_->notify(StateOnly(ipn::State::Running));
  RunPosted();
  EXPECT_EQ(warnings(), 1);

  // Through Stopped with the map known: cleared, so shown again.
  app_->notify(StateOnly(ipn::State::Stopped));
  // Re-entering Running through Stopped clears the flag, so the warning is shown a second time.
  app_->notify(StateOnly(ipn::State::Running));
  RunPosted();
  EXPECT_EQ(warnings(), 2);
}

TEST_F(EventsTest, PolicyZeroTurnsTheExpiryWarningOff) {
  Tray();
  // A zero notice window turns the warning off, even with the key expiring in 1h.
  SetPolicy(&Policies::keyExpiryNotificationPolicy, base::Duration::zero());
  auto nm = std::make_shared<netmap::NetworkMap>();
  nm->Addresses.push_back(*netip::ParsePrefix("100.64.0.1/32"));
  nm->Expiry = base::RealClock().Now().Add(1h);
  ipn::Notify n;
  n.NetMap = nm;
  n.State = ipn::State::Running;
  app_->notify(n);
  RunPosted();
  // Checked over the whole history: no expiry balloon at all.
  for (const auto& b : TrayRecord().balloons) EXPECT_NE(b.title, "Your network login will expire soon");
}

}  // namespace
}  // namespace orvane::ui

namespace orvane::ui {
namespace {

// Exit: the stop context ends the tasks that wait on it at once; a task that
// waits on something else (a box nobody answers) is reported and left.
TEST_F(EventsTest, StopTasksEndsWhatWaitsOnTheStopContextAndReportsTheRest) {
  // This task waits only on the stop context; stopTasks ends it and returns true well before the
  // 20s deadline.
  app_->goTask([this] { app_->stopContext().Wait(); });
  EXPECT_TRUE(app_->stopTasks(std::chrono::steady_clock::now() + 20s)) << "a task waiting on the stop context stayed";
  EXPECT_FALSE(Logged("background tasks still running"));

  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  // This task waits on a future nobody sets, so stopTasks reaches its 50ms deadline, returns false
  // and logs the count left running.
  app_->goTask([answered] { answered.wait(); });
  EXPECT_FALSE(app_->stopTasks(std::chrono::steady_clock::now() + 50ms));
  EXPECT_TRUE(Logged("exiting with 1 background tasks still running"));
  answer.set_value();  // the application is destroyed only once it has ended
}

}  // namespace
}  // namespace orvane::ui
