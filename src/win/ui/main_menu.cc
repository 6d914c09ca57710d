// The tray icon and the whole right-click menu: built once at start, its rows
// re-texted, shown, hidden and checked by their hooks each time the menu
// opens and whenever the daemon reports a change.
#include "kivo/clipboard.h"
#include "kivo/keyboard.h"
#include "kivo/msgbox.h"
#include "win/ui/app.h"
#include "win/ui/error_box.h"
#include "win/ui/status_text.h"
#include "win/ui/thread_dump.h"

namespace orvane::ui {


namespace {

// {FBED1924-0F0E-4AE6-87D3-246DCD41EEE1}
constexpr kivo::Guid kTrayIconGuid{0xFBED1924, 0x0F0E, 0x4AE6, {0x87, 0xD3, 0x24, 0x6D, 0xCD, 0x41, 0xEE, 0xE1}};

// Title and body of the Yes/No box that confirmUnattended shows when the Run unattended row is
// being checked; the body uses CRLF pairs for its blank line.
constexpr std::string_view kUnattendedTitle = "Confirm unattended mode";
constexpr std::string_view kUnattendedText =
    "Are you sure you want to enable Unattended Mode?\r\n\r\nIn Unattended Mode, Orvane keeps running (as your "
    "identity) when you log out of Windows and keeps running even if the machine reboots or a different user logs "
    "in. Use the Orvane CLI to use ACL Tags and run as a non-user account.";

// Linear scan over a short list of states; an empty list yields false. The row hooks below use it
// to name the states in which a row is shown.
bool isOneOf(ipn::State s, std::initializer_list<ipn::State> states) {
  for (ipn::State x : states) {
    if (s == x) return true;
  }
  return false;
}

// A check row bound to one boolean preference and its Set flag.
booleanPref prefBinding(bool ipn::Prefs::*field, bool ipn::MaskedPrefs::*flag) {
  // The getter reads the field through the view and gives false when the view is not valid, so the
  // row shows unchecked until prefs exist. The setter writes the value and raises the matching Set
  // flag, the same pairing every edit in this file uses.
  return booleanPref{
      [field](const ipn::PrefsView& p) { return p.Valid() ? (*p.ptr()).*field : false; },
      [field, flag](ipn::MaskedPrefs& mp, bool v) {
        mp.Prefs.*field = v;
        mp.*flag = true;
      },
  };
}

// The edit ignores the current prefs and only sets WantRunning with its flag; Connect passes true
// and Disconnect passes false.
prefsEdit wantRunning(bool v) {
  return [v](const ipn::PrefsView&, ipn::MaskedPrefs& mp) {
    mp.Prefs.WantRunning = v;
    mp.WantRunningSet = true;
  };
}

// Received and sent byte counts, then the live link count with its unit in the singular only for
// exactly one: a count of 1 reads "1 link", a count of 3 reads "3 links".
std::string trafficLine(const ipn::EngineStatus& es) {
  return base::Sprintf("%v received  |  %v sent  |  %v %s", beautifyBytes(es.RBytes), beautifyBytes(es.WBytes),
                       es.NumLive, es.NumLive == 1 ? "link" : "links");
}

}  // namespace

// Creates the tray icon under a fixed GUID, builds the menu on it, then attaches the handlers. If
// the icon cannot be made, the error is logged together with the last Windows error and returned,
// and no menu is built.
base::Error app::populateTray() {
  Logf("creating tray");
  auto icon = kivo::NewNotifyIconWithGUID(kTrayIconGuid);
  if (!icon) {
    base::Error err = base::Errorf("kivo.NewNotifyIcon: %w; windows: %v", icon.error(), lastWindowsError());
    Logf("%s", err);
    return err;
  }
  {
    // The icon is stored under mu before buildMenu runs, because buildMenu reaches the icon's
    // context menu through getNI().
    std::lock_guard lock(mu);
    ni = std::move(*icon);
  }
  if (base::Error err = buildMenu()) return err;

  kivo::NotifyIcon& tray = *getNI();
  tray.ShowContextMenu().Attach([this] { return onContextMenu(); });
  // Only a left-button press counts as a tray click. A click on a balloon message goes to the same
  // trayClicked handler.
  tray.MouseDown().Attach([this](int, int, int button) {
    if (button == kivo::kMouseLeft) trayClicked();
  });
  tray.MessageClicked().Attach([this] { trayClicked(); });
  return {};
}

// Rows appear in the order they are added. Each row's updateFunc runs when menu->Update is called
// with the prefs. statusItems is emptied first so a rebuild starts from an empty list. A failure
// to make the user, devices or routers submenu ends the build with that error, but a device-finder
// failure is only logged.
base::Error app::buildMenu() {
  statusItems.clear();
  menu = std::make_unique<rootMenu>(*this, getNI()->ContextMenu());
  auto add = [&](const menuItemPtr& item) { (void)menu->AddChild(item); };

  // Always disabled and shown only in three states: NoState, InUseOtherUser and NeedsMachineAuth.
  // In every other state it is hidden.
  add(newActionItem("Message", "...", {updateFunc{[this](menuItem& mi, const ipn::PrefsView&) {
                      mi.SetEnabled(false);
                      switch (State()) {
                        case ipn::State::NoState:
                          mi.SetText("Please restart the Orvane Windows Service.");
                          mi.SetVisible(true);
                          break;
                        case ipn::State::InUseOtherUser: {
                          // errMessage is copied under mu, and the text is set after the lock is
                          // released.
                          std::string msg;
                          {
                            std::lock_guard lock(mu);
                            msg = errMessage;
                          }
                          mi.SetText(msg);
                          mi.SetVisible(true);
                          break;
                        }
                        case ipn::State::NeedsMachineAuth:
                          mi.SetText("Server has not approved this device yet.");
                          mi.SetVisible(true);
                          break;
                        default:
                          mi.SetVisible(false);
                      }
                    }}}));
  add(newSeparator());

  add(newActionItem("Start", "&Connect",
                    {updateFunc{[this](menuItem& mi, const ipn::PrefsView&) {
                       // Hidden while login is needed and clickable only when Stopped. Starting
                       // and Running show progress or the connected state, and the Running text
                       // names the exit node chosen in the router menu when there is one.
                       ipn::State st = State();
                       mi.SetVisible(st != ipn::State::NeedsLogin);
                       switch (st) {
                         case ipn::State::Stopped:
                           mi.SetText("&Connect");
                           mi.SetEnabled(true);
                           break;
                         case ipn::State::Starting:
                           mi.SetText("Connecting...");
                           mi.SetEnabled(false);
                           break;
                         case ipn::State::Running: {
                           const std::string& exitNode = rm.selectedRouterName();
                           mi.SetText(exitNode.empty() ? "Connected" : "Connected, using exit node " + exitNode);
                           mi.SetEnabled(false);
                           break;
                         }
                         default:
                           mi.SetText("&Connect");
                           mi.SetEnabled(false);
                       }
                     }},
                     actionFunc{[this] { (void)UpdatePrefs(wantRunning(true)); }}}));

  // Shown only when debug rows are on and the state is neither NoState nor NeedsLogin. A zero
  // expiry means the key never expires. An empty duration string from getDurationString is shown
  // as expired.
  auto expiration = newActionItem("Expiration", "...", {updateFunc{[this](menuItem& mi, const ipn::PrefsView&) {
                                    ipn::State st = State();
                                    mi.SetVisible(showDebug.load() && st != ipn::State::NoState && st != ipn::State::NeedsLogin);
                                    mi.SetEnabled(false);
                                    base::Time expiry = Expiry();
                                    if (expiry.IsZero()) {
                                      mi.SetText("Key expiration: Never");
                                      return;
                                    }
                                    std::string left = getDurationString(clock().Now(), expiry);
                                    mi.SetText(left.empty() ? "Key expiration: Expired" : "Auth expires in: " + left);
                                  }}});
  statusItems.push_back(expiration);
  add(expiration);

  // Built with a default-constructed engine status; the hook replaces the text with live counts on
  // each update.
  auto bytes = newActionItem("Bytes", trafficLine({}), {updateFunc{[this](menuItem& mi, const ipn::PrefsView&) {
                               mi.SetVisible(showDebug.load() && State() != ipn::State::NoState);
                               mi.SetEnabled(false);
                               mi.SetText(trafficLine(EngineStatus()));
                             }}});
  statusItems.push_back(bytes);
  add(bytes);

  add(newActionItem("Stop", "&Disconnect",
                    {updateFunc{[this](menuItem& mi, const ipn::PrefsView&) {
                       // Visible while a connection is wanted or up (NeedsMachineAuth, Starting,
                       // Running), so it is hidden when Stopped. Its action sets WantRunning to
                       // false.
                       mi.SetVisible(isOneOf(State(), {ipn::State::NeedsMachineAuth, ipn::State::Starting, ipn::State::Running}));
                     }},
                     actionFunc{[this] { (void)UpdatePrefs(wantRunning(false)); }}}));
  add(newSeparator());

  add(newActionItem("Login", "&Log in...",
                    {updateFunc{[this](menuItem& mi, const ipn::PrefsView&) {
                       // The row is shown only while there is no current profile; the profile ID
                       // is read under mu.
                       bool noAccount;
                       {
                         std::lock_guard lock(mu);
                         noAccount = currentProfile.ID.empty();
                       }
                       mi.SetVisible(noAccount);
                     }},
                     actionFunc{[this] { (void)localClient().StartLoginInteractive(stopContext()); }}}));

  // A failure to build the user menu aborts the build. um is kept so that onContextMenu can
  // refresh it with the known profiles.
  auto user = newUserMenu();
  if (!user) return user.error();
  um = std::move(*user);
  add(um.menu);
  add(newSeparator());

  // Each update first resets the row to a disabled "This device" with an empty tooltip. It is
  // filled in only when Running with a map that has an address and a self node.
  auto ip = newActionItem("IP", "...", {updateFunc{[this](menuItem& mi, const ipn::PrefsView&) {
                            ipn::State st = State();
                            bool shown =
                                isOneOf(st, {ipn::State::NeedsMachineAuth, ipn::State::Stopped, ipn::State::Starting, ipn::State::Running});
                            mi.SetVisible(shown);
                            if (!shown) return;
                            mi.SetText("This device");
                            mi.SetToolTip("");
                            mi.SetEnabled(false);
                            if (st != ipn::State::Running) return;
                            auto nm = NetMap();
                            if (!nm || nm->Addresses.empty()) return;
                            std::string addr = nm->Addresses.front().String();
                            // A single-host "/32" suffix is cut off so only the address remains;
                            // other prefix lengths stay as they are.
                            if (addr.ends_with("/32")) addr.resize(addr.size() - 3);
                            if (addr.empty() || !nm->SelfNode) return;
                            std::string name = nm->SelfNode->ComputedNameWithHost;
                            if (name.empty()) name = nm->SelfNode->Hostinfo.Hostname;
                            mi.SetText(base::Sprintf("This device: %s (%s)", name, addr));
                            // The tooltip also holds the address that the click handler below
                            // copies.
                            mi.SetToolTip(addr);
                            mi.SetEnabled(true);
                          }}});
  std::weak_ptr<menuItem> weakIP = ip;
  // The handler holds the row weakly, so it does not keep the row it is attached to alive. It
  // copies whatever the last update left in the tooltip.
  ip->Action()->Triggered().Attach([this, weakIP] {
    if (auto self = weakIP.lock()) clipboardIP("My Address", self->ToolTip());
  });
  statusItems.push_back(ip);
  add(ip);

  // Shown when the devices policy allows it and the state is one of four. It is enabled only when
  // Running and the device section has entries. dm is assigned below, and the hook reads it at
  // update time.
  auto devices = newSubmenuItem("Devices", "Network devices", [this](menuItem& mi, const ipn::PrefsView&) {
    ipn::State st = State();
    mi.SetVisible(policies.devicesMenuPolicy.Show() &&
                  isOneOf(st, {ipn::State::NeedsMachineAuth, ipn::State::Stopped, ipn::State::Starting, ipn::State::Running}));
    mi.SetEnabled(st == ipn::State::Running && dm.hasChildren());
  });
  if (!devices) return devices.error();
  auto deviceSection = newDeviceMenu(
      *devices, [this](std::string_view title, std::string_view address) { clipboardIP(title, address); });
  if (!deviceSection) {
    Logf("Unable to create device menu: %v", deviceSection.error());
    return deviceSection.error();
  }
  dm = std::move(*deviceSection);
  add(dm.menu);
  if (base::Error err = buildDeviceFinder()) Logf("Unable to create the device finder: %v", err);
  add(newSeparator());

  // Three cases: disabled with the plain title in the not-yet-running states, enabled with the
  // selected exit node in parentheses when Running, and hidden otherwise.
  auto routers = newSubmenuItem("Routers", "Exit node", [this](menuItem& mi, const ipn::PrefsView&) {
    ipn::State st = State();
    if (isOneOf(st, {ipn::State::NeedsMachineAuth, ipn::State::Stopped, ipn::State::Starting})) {
      mi.SetVisible(true);
      mi.SetEnabled(false);
      mi.SetText("Exit node");
    } else if (st == ipn::State::Running) {
      mi.SetVisible(true);
      mi.SetEnabled(true);
      const std::string& name = rm.selectedRouterName();
      mi.SetText(name.empty() ? "Exit node" : "Exit node (" + name + ")");
    } else {
      mi.SetVisible(false);
    }
  });
  if (!routers) return routers.error();
  // Edits chosen in the router menu go through updatePrefsFromUIThread rather than UpdatePrefs.
  rm = newRouterMenu(*routers, [this](prefsEdit edit) { updatePrefsFromUIThread(std::move(edit)); });
  add(rm.menu);
  add(newSeparator());

  // Visible only while showDebug, which onContextMenu sets each time the menu opens.
  auto debug = newSubmenuItem("Debug", "Debug",
                              [this](menuItem& mi, const ipn::PrefsView&) { mi.SetVisible(showDebug.load()); });
  if (!debug) return debug.error();
  // Shows the control URL from the prefs passed to the current update and is never clickable.
  auto loginServer = newActionItem("LoginServer", "...", {updateFunc{[](menuItem& mi, const ipn::PrefsView& prefs) {
                                     mi.SetEnabled(false);
                                     mi.SetText("Server: " + prefs.ControlURL());
                                   }}});
  statusItems.push_back(loginServer);
  (void)(*debug)->AddChild(loginServer);
  (void)(*debug)->AddChild(newSeparator());
  (void)(*debug)->AddChild(newActionItem("bugmark", "Bug report...", {actionFunc{[this] { bugReport(); }}}));
  (void)(*debug)->AddChild(newSeparator());
  (void)(*debug)->AddChild(newCheckedItem("Notepad URLs", "Use &Notepad for URLs",
                                          {prefBinding(&ipn::Prefs::NotepadURLs, &ipn::MaskedPrefs::NotepadURLsSet)}));
  (void)(*debug)->AddChild(
      newCheckedItem("Single hosts (mesh)", "Full &mesh mode",
                     {prefBinding(&ipn::Prefs::AllowSingleHosts, &ipn::MaskedPrefs::AllowSingleHostsSet)}));
  add(*debug);
  add(newSeparator());

  if (policies.preferencesMenuPolicy.Show()) {
    auto prefsMenu = newSubmenuItem("Preferences", "Preferences", [this](menuItem& mi, const ipn::PrefsView&) {
      ipn::State st = State();
      mi.SetVisible(st != ipn::State::NoState && st != ipn::State::InUseOtherUser);
    });
    if (!prefsMenu) return prefsMenu.error();
    // The check is inverted: the row is checked while ShieldsUp is false, and checking it writes
    // ShieldsUp false.
    auto shields = newCheckedItem(
        "ShieldsDown", "Allow &incoming connections",
        {updateFunc{[this](menuItem& mi, const ipn::PrefsView&) { mi.SetVisible(policies.allowIncomingPolicy.Show()); }},
         booleanPref{[](const ipn::PrefsView& p) { return !p.ShieldsUp(); },
                     [](ipn::MaskedPrefs& mp, bool v) {
                       mp.Prefs.ShieldsUp = !v;
                       mp.ShieldsUpSet = true;
                     }}});
    (void)(*prefsMenu)->AddChild(shields);
    (void)(*prefsMenu)->AddChild(newCheckedItem("Corp DNS", "Use Orvane &DNS settings",
                                                {prefBinding(&ipn::Prefs::CorpDNS, &ipn::MaskedPrefs::CorpDNSSet)}));
    (void)(*prefsMenu)->AddChild(newCheckedItem("Route all", "Use Orvane &subnets",
                                                {prefBinding(&ipn::Prefs::RouteAll, &ipn::MaskedPrefs::RouteAllSet)}));
    // The flag is always raised. Turning the mode on asks for confirmation first, and a No writes
    // false. Because of the short-circuit, turning it off never shows the box.
    auto serverMode = newCheckedItem(
        "ServerMode", "Run unattended",
        {updateFunc{[this](menuItem& mi, const ipn::PrefsView&) { mi.SetVisible(policies.serverModePolicy.Show()); }},
         booleanPref{[](const ipn::PrefsView& p) { return p.ForceDaemon(); },
                     [this](ipn::MaskedPrefs& mp, bool v) {
                       mp.ForceDaemonSet = true;
                       mp.Prefs.ForceDaemon = v && confirmUnattended();
                     }}});
    (void)(*prefsMenu)->AddChild(serverMode);
    (void)(*prefsMenu)->AddChild(newSeparator());
    (void)(*prefsMenu)->AddChild(newActionItem("ResetDefaults", "Reset to defaults", {actionFunc{[this] {
                                                 // Writes five fields with their flags and leaves all
                                                 // other prefs untouched. The menu is then updated at
                                                 // once from PrefsOrDefault so the check marks
                                                 // follow.
                                                 Logf("Setting options to defaults");
                                                 (void)UpdatePrefs([](const ipn::PrefsView&, ipn::MaskedPrefs& mp) {
                                                   mp.Prefs.RouteAll = true;
                                                   mp.RouteAllSet = true;
                                                   mp.Prefs.AllowSingleHosts = true;
                                                   mp.AllowSingleHostsSet = true;
                                                   mp.Prefs.CorpDNS = true;
                                                   mp.CorpDNSSet = true;
                                                   mp.Prefs.NotepadURLs = false;
                                                   mp.NotepadURLsSet = true;
                                                   mp.Prefs.ForceDaemon = false;
                                                   mp.ForceDaemonSet = true;
                                                 });
                                                 menu->Update(PrefsOrDefault());
                                               }}}));
    add(*prefsMenu);
  }

  add(newActionItem("About", "&About...", {actionFunc{[this] { showAboutDialog(); }}}));
  // The update row is stored in updates_ and its visibility is refreshed before the row is added.
  updates_.setUpdateItem(newActionItem("Update", "&Update Orvane", {actionFunc{[this] { showUpdatePrompt(); }}}));
  uiRefreshUpdateMenuVisibility();
  add(updateItem());
  add(newSeparator());
  add(newActionItem("Exit", "E&xit", {actionFunc{[] { kivo::Exit(0); }}}));
  return {};
}

// Only Yes confirms. No, and any other answer the box returns, count as declined, and each case is
// logged.
bool app::confirmUnattended() {
  int answer = kivo::MsgBox(mw.get(), kUnattendedTitle, kUnattendedText, kivo::kMsgBoxYesNo);
  switch (answer) {
    case kivo::kButtonYes:
      Logf("unattended mode confirmed");
      return true;
    case kivo::kButtonNo:
      Logf("unattended mode declined");
      return false;
    default:
      Logf("[unexpected] weird answer %v", answer);
      return false;
  }
}

// A pending backend error replaces the menu with an error box and returns false. Otherwise the
// debug flag, the device, finder, router and user sections are refreshed first, so that the root
// rows' hooks read fresh values in menu->Update.
bool app::onContextMenu() {
  std::string backendErr = curBackendError.Load();
  if (!backendErr.empty()) {
    errorMsgBox(mw.get(), "%s", backendErr);
    return false;
  }
  // Debug rows need both the policy and the Control key state read at this moment; the flag is
  // recomputed on every open.
  showDebug.store(policies.debugMenuPolicy.Show() && (kivo::KeyState(kivo::kVirtualKeyControl) & 0x8000) != 0);
  dm.UpdateUI(loginName());
  addFindDeviceRow();
  rm.UpdateUI();
  ipn::LoginProfile current;
  std::vector<ipn::LoginProfile> known;
  {
    // The profiles are copied under mu so that um.updateUI runs without holding the lock.
    std::lock_guard lock(mu);
    current = currentProfile;
    known = knownProfiles;
  }
  um.updateUI(known, current);
  menu->Update(PrefsOrDefault());
  uiRefreshUpdateMenuVisibility();
  return true;
}

// Clears the clipboard, sets the address, then shows a balloon. A failure at any step is logged
// and stops the rest. The balloon is skipped when there is no icon.
void app::clipboardIP(std::string_view title, std::string_view address) {
  if (base::Error err = kivo::clipboard::Clear()) {
    Logf("unable to clear clipboard: %v", err);
    return;
  }
  if (base::Error err = kivo::clipboard::SetText(address)) {
    Logf("unable to copy address to clipboard: %v", err);
    return;
  }
  if (kivo::NotifyIcon* icon = getNI()) {
    if (base::Error err = icon->showMessage(title, base::Sprintf("Copied the IP address (%v) to the Clipboard", address),
                                            kivo::kBalloonCustom)) {
      Logf("unable to notify about copied address: %v", err);
    }
  }
}

}  // namespace orvane::ui
