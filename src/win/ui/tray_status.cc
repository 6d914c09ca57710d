/*
 * Chooses and sets the tray picture, its tooltip and its balloon texts from the connection state.
 * Pictures are loaded once into themedIcon as sets of three variants. UpdateTrayIcon picks a set
 * by state and exit node, and a variant by the taskbar theme read from the registry on each call,
 * then remembers the picture it set. stateChanged moves its work onto the window through
 * Synchronize and updates the texts, the key-expiry notice tracked by expirationNotified, and menu
 * state. uiNetmapChanged tracks exit-node reachability in usingOfflineRouter, which the picture
 * choice reads.
 */
#include "win/ui/tray_status.h"

#include "base/stdlog.h"
#include "util/winutil/registry_value.h"
#include "win/ui/app.h"

namespace orvane::ui {
namespace {

constexpr std::string_view kPersonalizeKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr std::string_view kLightThemeValue = "SystemUsesLightTheme";

// Icon groups of the program's resources: dark, light, fallback.
constexpr int kUp[] = {2, 5, 8};
constexpr int kWorking[] = {3, 6, 9};
constexpr int kDown[] = {4, 7, 10};
constexpr int kTunnel[] = {11, 13, 15};
constexpr int kTunnelError[] = {12, 14, 16};

// Each array lists resource ids in the order dark, light, fallback, matching the parameters of
// mustLoadIconSet.
iconSet loadSet(const int (&ids)[3]) { return mustLoadIconSet(ids[0], ids[1], ids[2]); }

}  // namespace

// A dark taskbar gets the light picture and a light taskbar the dark one. kThemeUnknown and any
// other value, such as 2, get the fallback.
const kivo::IconPtr& iconSet::IconForTheme(windowsTheme theme) const {
  switch (theme) {
    case kThemeDark:
      return light;
    case kThemeLight:
      return dark;
    default:
      return fallback;
  }
}

kivo::IconPtr mustLoadIcon(int id) {
  auto icon = kivo::Icon::FromResource(id);
  // A failed load ends the process through Fatalf.
  if (!icon) base::stdlog::Fatalf("loading icon resource %d: %v", id, icon.error());
  return *icon;
}

iconSet mustLoadIconSet(int dark, int light, int fallback) {
  return iconSet{mustLoadIcon(dark), mustLoadIcon(light), mustLoadIcon(fallback)};
}

themedIcon mustLoadIcons() {
  themedIcon t;
  t.up = loadSet(kUp);
  t.working = loadSet(kWorking);
  t.down = loadSet(kDown);
  t.tunnel = loadSet(kTunnel);
  t.tunnelError = loadSet(kTunnelError);
  return t;
}

windowsTheme getSystemTheme(const base::Logf& logf) {
  auto v = winutil::QueryRegValue(winutil::RegRoot::kCurrentUser, kPersonalizeKey, kLightThemeValue);
  if (!v) {
    const auto& f = v.error();
    // A missing key or value yields kThemeUnknown with no log line; any other failure is logged
    // with the stage that failed.
    if (base::OsCode(f.error) == winutil::kErrorFileNotFound) return kThemeUnknown;
    if (f.stage == winutil::RegFailure::Stage::kOpenKey) {
      base::Log(logf, "registry.OpenKey(%v): %v", 0, f.error);
    } else {
      base::Log(logf, "registry.GetIntegerValue(%v): %v", kLightThemeValue, f.error);
    }
    return kThemeUnknown;
  }
  const std::string& d = v->data;
  // Registry integers are little-endian, so data bytes 01 00 00 00 decode to 1, which is
  // kThemeLight. Bytes past the fourth are ignored.
  if (v->type == winutil::kRegDword && d.size() >= 4) {
    uint32_t x = 0;
    for (int i = 3; i >= 0; --i) x = x << 8 | static_cast<unsigned char>(d[i]);
    return x;
  }
  if (v->type == winutil::kRegQword && d.size() >= 8) {
    uint64_t x = 0;
    for (int i = 7; i >= 0; --i) x = x << 8 | static_cast<unsigned char>(d[i]);
    return static_cast<windowsTheme>(x);
  }
  base::Log(logf, "registry.GetIntegerValue(%v): %v", kLightThemeValue, base::Error("unexpected key value type"));
  return kThemeUnknown;
}

base::Error themedIcon::UpdateTrayIcon(ipn::State state, const ipn::PrefsView& prefs, kivo::NotifyIcon& ni,
                                       bool exitNodeOffline, const base::Logf& logf) {
  // down is the default, so NoState, NeedsLogin, Stopped, InUseOtherUser and any unlisted state
  // show the disconnected picture.
  const iconSet* set = &down;
  switch (state) {
    case ipn::State::NeedsMachineAuth:
    case ipn::State::Starting:
      set = &working;
      break;
    case ipn::State::Running:
      // An exit node is in use when its ID in prefs is non-empty. exitNodeOffline then picks
      // between the tunnel and tunnelError sets.
      if (!prefs.ExitNodeID().empty()) {
        set = exitNodeOffline ? &tunnelError : &tunnel;
      } else {
        set = &up;
      }
      break;
    default:
      break;
  }
  // The theme is read from the registry on every call, so a theme switch appears at the next
  // update.
  const kivo::IconPtr& picture = set->IconForTheme(getSystemTheme(logf));
  if (picture == last) return {};
  // When the icon already shows this picture no call is made, but last is still updated so later
  // calls return early.
  if (ni.Icon() != picture) {
    if (base::Error err = ni.ForceSetIcon(picture)) return err;
  }
  last = picture;
  return {};
}

// ---- the application's side ---------------------------------------------

void app::uiUpdateIcon() {
  kivo::NotifyIcon* icon = getNI();
  if (!icon) {
    Logf("setIconLocked: nil icon (shutting down?)");
    return;
  }
  (void)ui().icons.UpdateTrayIcon(State(), PrefsOrDefault(), *icon, usingOfflineRouter.load(), logf);
  if (base::Error err = icon->SetVisible(true)) Logf("unable to make tray icon visible: %v", err);
}

namespace {

struct stateTexts {
  const char* toolTip;
  const char* title;  // null: the balloon is left alone
  const char* text;
};

// For Stopped and Starting, an empty title and text still go to showMessage; uiUpdateClientStatus
// makes the same call to clear its expiry balloon. A null title skips the balloon, and an unlisted
// value returns nullopt.
std::optional<stateTexts> textsFor(ipn::State s) {
  switch (s) {
    case ipn::State::NoState:
      return stateTexts{"Orvane: Windows service not running.", nullptr, nullptr};
    case ipn::State::InUseOtherUser:
      return stateTexts{"Orvane: in use by other user", nullptr, nullptr};
    case ipn::State::NeedsLogin:
      return stateTexts{"Orvane: Please log in.", "Orvane Authentication Needed", "Click the Orvane icon to log in."};
    case ipn::State::NeedsMachineAuth:
      return stateTexts{"Orvane: Server has not approved this device.", "Admin Approval Needed",
                        "Your network admin needs to approve this computer to connect to the network."};
    case ipn::State::Stopped:
      return stateTexts{"Orvane: Disconnected. Click to connect.", "", ""};
    case ipn::State::Starting:
      return stateTexts{"Orvane: Connecting...", "", ""};
    case ipn::State::Running:
      return stateTexts{"Orvane: Connected. Right click for options.", nullptr, nullptr};
  }
  return std::nullopt;
}

constexpr std::string_view kExpiryTitle = "Your network login will expire soon";
constexpr std::string_view kExpiryText = "Click this notification to refresh your login session.";
constexpr std::string_view kExpiryToolTip = "Orvane: Please refresh your session.";
constexpr std::string_view kRunningToolTip = "Orvane: Connected. Right click for options.";

}  // namespace

void app::stateChanged(ipn::State oldState, ipn::State newState) {
  // oldState and newState are captured by value. The icon is fetched inside the work, where it may
  // already be gone at shutdown.
  mw->Synchronize([this, oldState, newState] {
    kivo::NotifyIcon* icon = getNI();
    if (!icon) {
      Logf("stateChanged: nil ni (shutting down?)");
      return;
    }
    Logf("stateChanged: %v -> %v", oldState, newState);
    if (auto t = textsFor(newState)) {
      (void)icon->SetToolTip(t->toolTip);
      if (t->title) (void)icon->showMessage(t->title, t->text, kivo::kBalloonCustom);
    } else {
      Logf("Weird: unknown newState %#v", static_cast<int32_t>(newState));
    }
    // This runs after the state tooltip is set, so a fresh expiry tooltip set there replaces it.
    uiUpdateClientStatus(newState);
    ui().fr.stateChanged();
  });
}

void app::uiUpdateClientStatus(ipn::State state) {
  bool& expirationNotified = ui().expirationNotified;
  kivo::NotifyIcon* icon = getNI();
  if (!icon) {
    Logf("updateClientStatus: nil ni (shutting down?)");
    return;
  }
  // These two states, and an empty address list below, leave expirationNotified as it was.
  if (state == ipn::State::NoState || state == ipn::State::NeedsLogin) return;
  if (LocalAddrs().empty()) {
    Logf("updateClientStatus: no netmap, skipping.");
    return;
  }
  if (state == ipn::State::Running) {
    base::Time expiry = Expiry();
    base::Duration notice = policies().keyExpiryNotificationPolicy;
    // soon needs a non-zero expiry and a positive notice period. Example: with a 24-hour notice,
    // an expiry 10 hours away is soon and one 30 hours away is not.
    bool soon = !expiry.IsZero() && notice > base::Duration::zero() && clock().Now().Add(notice).After(expiry);
    if (soon) {
      // The balloon and tooltip are shown once per stretch of soon; the flag keeps later updates
      // quiet.
      if (!expirationNotified) {
        if (base::Error err = icon->showMessage(kExpiryTitle, kExpiryText, kivo::kBalloonCustom)) {
          Logf("failed to notify of expiration: %v", err);
        }
        if (base::Error err = icon->SetToolTip(kExpiryToolTip)) Logf("failed to set expiration tooltip: %v", err);
      }
      expirationNotified = true;
      return;
    }
    // Leaving the soon window while still Running clears the balloon and restores the connected
    // tooltip.
    if (expirationNotified) {
      if (base::Error err = icon->showMessage("", "", kivo::kBalloonCustom)) {
        Logf("failed to clear expiration notification: %v", err);
      }
      if (base::Error err = icon->SetToolTip(kRunningToolTip)) Logf("failed to clear expiration tooltip: %v", err);
    }
  }
  // Any other state resets the flag without clearing anything, so a later soon stretch while
  // Running notifies again.
  expirationNotified = false;
}

void app::uiNetmapChanged() {
  if (!getNI()) return;
  auto nm = NetMap();
  for (menuSection* section : sections()) section->netmapChanged(nm.get());
  bool offline = ui().rm.exitNodeOffline();
  // Only a change of reachability acts. The balloon goes out on the switch to offline, and
  // updateIconSoon then lets the picture choice pick tunnelError or tunnel.
  if (offline == usingOfflineRouter.load()) return;
  usingOfflineRouter.store(offline);
  if (offline) {
    if (kivo::NotifyIcon* icon = getNI()) {
      (void)icon->showMessage(
          "Connection lost",
          "Your exit node is offline. Disable your exit node or contact your network admin for help.",
          kivo::kBalloonCustom);
    }
  }
  updateIconSoon();
}

}  // namespace orvane::ui
