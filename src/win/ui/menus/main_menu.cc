// The tray icon and the whole right-click menu: built once at start, its rows
// re-texted, shown, hidden and checked by their hooks each time the menu
// opens and whenever the daemon reports a change.
#include "kivo/clipboard.h"
#include "kivo/keyboard.h"
#include "kivo/msgbox.h"
#include "win/ui/app.h"
#include "win/ui/error_box.h"
#include "win/ui/status_text.h"
#include "win/ui/shell/thread_dump.h"

namespace orvane::ui {

namespace {

// {FBED1924-0F0E-4AE6-87D3-246DCD41EEE1}
constexpr kivo::Guid kTrayIconGuid{0xFBED1924, 0x0F0E, 0x4AE6, {0x87, 0xD3, 0x24, 0x6D, 0xCD, 0x41, 0xEE, 0xE1}};

// Title and body of the yes/no box confirmUnattended shows before "Run unattended" is turned on.
constexpr std::string_view kUnattendedTitle = "Confirm unattended mode";
constexpr std::string_view kUnattendedText =
    "Are you sure you want to enable Unattended Mode?\r\n\r\nIn Unattended Mode, Orvane keeps running (as your "
    "identity) when you log out of Windows and keeps running even if the machine reboots or a different user logs "
    "in. Use the Orvane CLI to use ACL Tags and run as a non-user account.";

// Linear scan. It is true when `s` equals any listed state, and an empty list gives false.
bool isOneOf(ipn::State s, std::initializer_list<ipn::State> states) {
  for (ipn::State x : states) {
    if (s == x) return true;
  }
  return false;
}

// KeyState's high bit: the key is down at this moment.
constexpr uint16_t kKeyIsDown = 0x8000;

// The check rows that bind one boolean preference each, in menu order.
constexpr prefCheckRow kDebugCheckRows[] = {
    {"Notepad URLs", "Use &Notepad for URLs", &ipn::Prefs::NotepadURLs, &ipn::MaskedPrefs::NotepadURLsSet},
    {"Single hosts (mesh)", "Full &mesh mode", &ipn::Prefs::AllowSingleHosts, &ipn::MaskedPrefs::AllowSingleHostsSet},
};
// These rows are appended to Preferences after "Allow incoming connections" and before "Run
// unattended", in this order.
constexpr prefCheckRow kPreferencesCheckRows[] = {
    {"Corp DNS", "Use Orvane &DNS settings", &ipn::Prefs::CorpDNS, &ipn::MaskedPrefs::CorpDNSSet},
    {"Route all", "Use Orvane &subnets", &ipn::Prefs::RouteAll, &ipn::MaskedPrefs::RouteAllSet},
};

// What "Reset to defaults" writes (nothing else: not ShieldsUp, not the exit node).
struct prefDefault {
  // resetToDefaults writes `value` through `field` and raises `setFlag`, so the masked edit
  // carries only the listed fields.
  bool ipn::Prefs::*field;
  bool ipn::MaskedPrefs::*setFlag;
  bool value;
};
// resetToDefaults applies all five in one edit. RouteAll, AllowSingleHosts and CorpDNS go on;
// NotepadURLs and ForceDaemon go off. Turning ForceDaemon off this way asks for no confirmation.
constexpr prefDefault kPrefDefaults[] = {
    {&ipn::Prefs::RouteAll, &ipn::MaskedPrefs::RouteAllSet, true},
    {&ipn::Prefs::AllowSingleHosts, &ipn::MaskedPrefs::AllowSingleHostsSet, true},
    {&ipn::Prefs::CorpDNS, &ipn::MaskedPrefs::CorpDNSSet, true},
    {&ipn::Prefs::NotepadURLs, &ipn::MaskedPrefs::NotepadURLsSet, false},
    {&ipn::Prefs::ForceDaemon, &ipn::MaskedPrefs::ForceDaemonSet, false},
};

// A check row bound to one boolean preference and its Set flag.
booleanPref prefBinding(bool ipn::Prefs::*field, bool ipn::MaskedPrefs::*flag) {
  // The getter reads `field` from the view and gives false when the view is not valid. The setter
  // writes the value and raises the flag. For example, unchecking the Corp DNS row writes
  // CorpDNS=false and CorpDNSSet=true.
  return booleanPref{
      [field](const ipn::PrefsView& p) { return p.Valid() ? (*p.ptr()).*field : false; },
      [field, flag](ipn::MaskedPrefs& mp, bool v) {
        mp.Prefs.*field = v;
        mp.*flag = true;
      },
  };
}

// An edit that sets only WantRunning. Connect passes true and Disconnect passes false.
prefsEdit wantRunning(bool v) {
  return [v](const ipn::PrefsView&, ipn::MaskedPrefs& mp) {
    mp.Prefs.WantRunning = v;
    mp.WantRunningSet = true;
  };
}

// "link" is used only for exactly one live link, so 0 and 2 both read "links". buildMenu calls
// this with a default status for the row's first text.
std::string trafficLine(const ipn::EngineStatus& es) {
  return base::Sprintf("%v received  |  %v sent  |  %v %s", beautifyBytes(es.RBytes), beautifyBytes(es.WBytes),
                       es.NumLive, es.NumLive == 1 ? "link" : "links");
}

}  // namespace

// The icon must be stored before buildMenu, which takes its context menu through getNI(). The
// click handlers are attached only after the menu exists. A left-button press and a balloon click
// both go to trayClicked; the context-menu request returns onContextMenu's answer.
base::Error app::populateTray() {
  Logf("creating tray");
  auto icon = kivo::NewNotifyIconWithGUID(kTrayIconGuid);
  if (!icon) {
    // The error carries both the library's error and the last Windows error.
    base::Error err = base::Errorf("kivo.NewNotifyIcon: %w; windows: %v", icon.error(), lastWindowsError());
    Logf("%s", err);
    return err;
  }
  mu.Lock()->ni = std::move(*icon);
  if (base::Error err = buildMenu()) return err;

  kivo::NotifyIcon& tray = *getNI();
  tray.ShowContextMenu().Attach([this] { return onContextMenu(); });
  tray.MouseDown().Attach([this](int, int, int button) {
    if (button == kivo::kMouseLeft) trayClicked();
  });
  tray.MessageClicked().Attach([this] { trayClicked(); });
  return {};
}

// statusItems is cleared first because newStatusItem appends to it, and a rebuild would otherwise
// keep rows of the old menu. Rows appear in the order of these calls. The first failure stops the
// build, and rows appended before it stay.
base::Error app::buildMenu() {
  uiFields& u = ui();
  u.statusItems.clear();
  u.menu = std::make_unique<rootMenu>(*this, getNI()->ContextMenu());
  addStatusRows();
  if (base::Error err = addAccountRows()) return err;
  if (base::Error err = addDevicesRows()) return err;
  if (base::Error err = addExitNodeRow()) return err;
  if (base::Error err = addDebugMenu()) return err;
  if (base::Error err = addPreferencesMenu()) return err;
  addClosingRows();
  return {};
}

// Binds a member function to this app as a row hook, run with the row and the preferences each
// time the menu updates.
updateFunc app::hook(void (app::*fn)(menuItem&, const ipn::PrefsView&)) {
  return updateFunc{[this, fn](menuItem& mi, const ipn::PrefsView& prefs) { (this->*fn)(mi, prefs); }};
}

menuItemPtr app::newStatusItem(std::string_view logName, std::string_view text,
                               void (app::*fn)(menuItem&, const ipn::PrefsView&)) {
  // Besides creating the row, it records the row in statusItems.
  menuItemPtr item = newActionItem(logName, text, {hook(fn)});
  ui().statusItems.push_back(item);
  return item;
}

// ---- status rows -------------------------------------------------------------

void app::addStatusRows() {
  rootMenu& root = *ui().menu;
  root.Append(newActionItem("Message", "...", {hook(&app::updateMessageRow)}));
  root.Append(newSeparator());
  // The result of UpdatePrefs is discarded, so a failed Connect leaves no trace here.
  root.Append(newActionItem("Start", "&Connect",
                            {hook(&app::updateStartRow), actionFunc{[this] { (void)UpdatePrefs(wantRunning(true)); }}}));
  root.Append(newStatusItem("Expiration", "...", &app::updateExpirationRow));
  root.Append(newStatusItem("Bytes", trafficLine({}), &app::updateBytesRow));
  root.Append(newActionItem("Stop", "&Disconnect",
                            {hook(&app::updateStopRow), actionFunc{[this] { (void)UpdatePrefs(wantRunning(false)); }}}));
  root.Append(newSeparator());
}

// The row is never clickable. It shows only in NoState, InUseOtherUser (with the text held under
// `mu`) and NeedsMachineAuth, and is hidden in every other state.
void app::updateMessageRow(menuItem& mi, const ipn::PrefsView&) {
  mi.SetEnabled(false);
  switch (State()) {
    case ipn::State::NoState:
      mi.SetText("Please restart the Orvane Windows Service.");
      mi.SetVisible(true);
      break;
    case ipn::State::InUseOtherUser:
      mi.SetText(mu.Lock()->errMessage);
      mi.SetVisible(true);
      break;
    case ipn::State::NeedsMachineAuth:
      mi.SetText("Server has not approved this device yet.");
      mi.SetVisible(true);
      break;
    default:
      mi.SetVisible(false);
  }
}

// Hidden only in NeedsLogin and enabled only in Stopped. In Running with an exit node named "gw"
// chosen, it reads "Connected, using exit node gw".
void app::updateStartRow(menuItem& mi, const ipn::PrefsView&) {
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
      const std::string& exitNode = ui().rm.selectedRouterName();
      mi.SetText(exitNode.empty() ? "Connected" : "Connected, using exit node " + exitNode);
      mi.SetEnabled(false);
      break;
    }
    default:
      mi.SetText("&Connect");
      mi.SetEnabled(false);
  }
}

// Shown only with the debug rows (Ctrl held at opening) and outside NoState and NeedsLogin. A zero
// expiry reads "Never", and an empty duration string reads "Expired".
void app::updateExpirationRow(menuItem& mi, const ipn::PrefsView&) {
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
}

// Shown with the debug rows in any state but NoState, and re-read from EngineStatus at each
// update.
void app::updateBytesRow(menuItem& mi, const ipn::PrefsView&) {
  mi.SetVisible(showDebug.load() && State() != ipn::State::NoState);
  mi.SetEnabled(false);
  mi.SetText(trafficLine(EngineStatus()));
}

void app::updateStopRow(menuItem& mi, const ipn::PrefsView&) {
  // Only visibility changes; the row stays enabled from creation.
  mi.SetVisible(isOneOf(State(), {ipn::State::NeedsMachineAuth, ipn::State::Starting, ipn::State::Running}));
}

// ---- account rows ------------------------------------------------------------

base::Error app::addAccountRows() {
  uiFields& u = ui();
  // The Login row's action starts interactive login under the stop context and ignores the result.
  u.menu->Append(newActionItem(
      "Login", "&Log in...",
      {hook(&app::updateLoginRow), actionFunc{[this] { (void)localClient().StartLoginInteractive(stopContext()); }}}));
  auto user = newUserMenu();
  // A failing user menu aborts buildMenu after the Login row has already been appended.
  if (!user) return user.error();
  u.um = std::move(*user);
  u.menu->Append(u.um.menu);
  u.menu->Append(newSeparator());
  return {};
}

// Shown only while no profile is current (empty ID).
void app::updateLoginRow(menuItem& mi, const ipn::PrefsView&) { mi.SetVisible(mu.Lock()->currentProfile.ID.empty()); }

// ---- "This device" and devices rows ------------------------------------------

base::Error app::addDevicesRows() {
  uiFields& u = ui();
  menuItemPtr ip = newStatusItem("IP", "...", &app::updateIPRow);
  // The handler holds only a weak reference to the row, so a click after the row is gone does
  // nothing. It copies the tooltip, which updateIPRow sets to the bare address.
  std::weak_ptr<menuItem> weakIP = ip;
  ip->Action()->Triggered().Attach([this, weakIP] {
    if (auto self = weakIP.lock()) clipboardIP("My Address", self->ToolTip());
  });
  u.menu->Append(ip);

  auto devices = newSubmenuItem("Devices", "Network devices", hook(&app::updateDevicesRow).f);
  if (!devices) return devices.error();
  auto section = newDeviceMenu(
      *devices, [this](std::string_view title, std::string_view address) { clipboardIP(title, address); });
  if (!section) {
    Logf("Unable to create device menu: %v", section.error());
    return section.error();
  }
  u.dm = std::move(*section);
  u.menu->Append(u.dm.menu);
  // A failing device finder is only logged; the menu is still built.
  if (base::Error err = u.fr.Init(*this, u.dm)) Logf("Unable to create the device finder: %v", err);
  u.menu->Append(newSeparator());
  return {};
}

// Shown in four states. Outside Running it stays a disabled "This device" with an empty tooltip,
// so a click copies nothing useful.
void app::updateIPRow(menuItem& mi, const ipn::PrefsView&) {
  ipn::State st = State();
  bool shown = isOneOf(st, {ipn::State::NeedsMachineAuth, ipn::State::Stopped, ipn::State::Starting, ipn::State::Running});
  mi.SetVisible(shown);
  if (!shown) return;
  mi.SetText("This device");
  mi.SetToolTip("");
  mi.SetEnabled(false);
  if (st != ipn::State::Running) return;
  auto nm = NetMap();
  if (!nm || nm->Addresses.empty()) return;
  std::string addr = nm->Addresses.front().String();
  if (addr.ends_with("/32")) addr.resize(addr.size() - 3);
  if (addr.empty() || !nm->SelfNode) return;
  std::string name = nm->SelfNode->ComputedNameWithHost;
  // Falls back to the hostname when the computed name is empty.
  if (name.empty()) name = nm->SelfNode->Hostinfo.Hostname;
  mi.SetText(base::Sprintf("This device: %s (%s)", name, addr));
  mi.SetToolTip(addr);
  mi.SetEnabled(true);
}

void app::updateDevicesRow(menuItem& mi, const ipn::PrefsView&) {
  ipn::State st = State();
  mi.SetVisible(policies().devicesMenuPolicy.Show() &&
                isOneOf(st, {ipn::State::NeedsMachineAuth, ipn::State::Stopped, ipn::State::Starting, ipn::State::Running}));
  // Enabled only when Running and the device section has entries.
  mi.SetEnabled(st == ipn::State::Running && ui().dm.hasChildren());
}

// ---- exit-node row -----------------------------------------------------------

base::Error app::addExitNodeRow() {
  uiFields& u = ui();
  auto routers = newSubmenuItem("Routers", "Exit node", hook(&app::updateRoutersRow).f);
  if (!routers) return routers.error();
  // Every edit from the exit-node section goes through updatePrefsFromUIThread.
  u.rm = newRouterMenu(*routers, [this](prefsEdit edit) { updatePrefsFromUIThread(std::move(edit)); });
  u.menu->Append(u.rm.menu);
  u.menu->Append(newSeparator());
  return {};
}

// Disabled in the three states before Running, enabled in Running with the chosen node's name, and
// hidden in every other state.
void app::updateRoutersRow(menuItem& mi, const ipn::PrefsView&) {
  ipn::State st = State();
  if (isOneOf(st, {ipn::State::NeedsMachineAuth, ipn::State::Stopped, ipn::State::Starting})) {
    mi.SetVisible(true);
    mi.SetEnabled(false);
    mi.SetText("Exit node");
  } else if (st == ipn::State::Running) {
    mi.SetVisible(true);
    mi.SetEnabled(true);
    const std::string& name = ui().rm.selectedRouterName();
    mi.SetText(name.empty() ? "Exit node" : "Exit node (" + name + ")");
  } else {
    mi.SetVisible(false);
  }
}

// ---- Debug -------------------------------------------------------------------

base::Error app::addDebugMenu() {
  // Its visibility follows showDebug, which onContextMenu sets before the hooks run.
  auto debug = newSubmenuItem("Debug", "Debug", hook(&app::updateDebugRow).f);
  if (!debug) return debug.error();
  menuItem& d = **debug;
  d.Append(newStatusItem("LoginServer", "...", &app::updateLoginServerRow));
  d.Append(newSeparator());
  d.Append(newActionItem("bugmark", "Bug report...", {actionFunc{[this] { bugReport(); }}}));
  d.Append(newSeparator());
  for (const prefCheckRow& row : kDebugCheckRows) d.Append(newPrefCheckItem(row));
  ui().menu->Append(*debug);
  ui().menu->Append(newSeparator());
  return {};
}

void app::updateDebugRow(menuItem& mi, const ipn::PrefsView&) { mi.SetVisible(showDebug.load()); }

void app::updateLoginServerRow(menuItem& mi, const ipn::PrefsView& prefs) {
  mi.SetEnabled(false);
  // Shows the ControlURL of the preferences passed to the menu update.
  mi.SetText("Server: " + prefs.ControlURL());
}

// ---- Preferences -------------------------------------------------------------

base::Error app::addPreferencesMenu() {
  // When the policy hides it, the submenu is never built and no error is returned.
  if (!policies().preferencesMenuPolicy.Show()) return {};
  auto prefsMenu = newSubmenuItem("Preferences", "Preferences", hook(&app::updatePreferencesRow).f);
  if (!prefsMenu) return prefsMenu.error();
  menuItem& p = **prefsMenu;
  p.Append(newCheckedItem("ShieldsDown", "Allow &incoming connections",
                          {hook(&app::updateShieldsDownRow),
                           booleanPref{[](const ipn::PrefsView& v) { return !v.ShieldsUp(); },
                                       [](ipn::MaskedPrefs& mp, bool on) {
                                         // The check is the inverse of ShieldsUp: checking "Allow
                                         // incoming connections" writes ShieldsUp=false.
                                         mp.Prefs.ShieldsUp = !on;
                                         mp.ShieldsUpSet = true;
                                       }}}));
  for (const prefCheckRow& row : kPreferencesCheckRows) p.Append(newPrefCheckItem(row));
  p.Append(newCheckedItem("ServerMode", "Run unattended",
                          {hook(&app::updateServerModeRow),
                           booleanPref{[](const ipn::PrefsView& v) { return v.ForceDaemon(); },
                                       [this](ipn::MaskedPrefs& mp, bool on) {
                                         // The flag is raised even when the box is declined, so
                                         // declining writes ForceDaemon=false. Because of `&&`,
                                         // the box appears only when turning the mode on.
                                         mp.ForceDaemonSet = true;
                                         mp.Prefs.ForceDaemon = on && confirmUnattended();
                                       }}}));
  p.Append(newSeparator());
  p.Append(newActionItem("ResetDefaults", "Reset to defaults", {actionFunc{[this] { resetToDefaults(); }}}));
  ui().menu->Append(*prefsMenu);
  return {};
}

void app::updatePreferencesRow(menuItem& mi, const ipn::PrefsView&) {
  ipn::State st = State();
  // Hidden in NoState and InUseOtherUser.
  mi.SetVisible(st != ipn::State::NoState && st != ipn::State::InUseOtherUser);
}

void app::updateShieldsDownRow(menuItem& mi, const ipn::PrefsView&) {
  mi.SetVisible(policies().allowIncomingPolicy.Show());
}

void app::updateServerModeRow(menuItem& mi, const ipn::PrefsView&) { mi.SetVisible(policies().serverModePolicy.Show()); }

menuItemPtr app::newPrefCheckItem(const prefCheckRow& row) {
  return newCheckedItem(row.logName, row.text, {prefBinding(row.field, row.setFlag)});
}

void app::resetToDefaults() {
  Logf("Setting options to defaults");
  (void)UpdatePrefs([](const ipn::PrefsView&, ipn::MaskedPrefs& mp) {
    for (const prefDefault& d : kPrefDefaults) {
      mp.Prefs.*d.field = d.value;
      mp.*d.setFlag = true;
    }
  });
  // Re-runs every row's hook right after the edit is sent.
  ui().menu->Update(PrefsOrDefault());
}

// ---- About, Update, Exit -----------------------------------------------------

void app::addClosingRows() {
  rootMenu& root = *ui().menu;
  root.Append(newActionItem("About", "&About...", {actionFunc{[this] { showAboutDialog(); }}}));
  // The item is handed to updates_ before visibility is refreshed and before it is appended.
  updates_.setUpdateItem(newActionItem("Update", "&Update Orvane", {actionFunc{[this] { showUpdatePrompt(); }}}));
  uiRefreshUpdateMenuVisibility();
  root.Append(updateItem());
  root.Append(newSeparator());
  root.Append(newActionItem("Exit", "E&xit", {actionFunc{[] { kivo::Exit(0); }}}));
}

// Only Yes gives true. No, and any other answer (logged as unexpected), give false.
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

bool app::onContextMenu() {
  // A pending backend error shows an error box and returns false without refreshing any row.
  std::string backendErr = curBackendError.Load();
  if (!backendErr.empty()) {
    errorMsgBox(mw.get(), "%s", backendErr);
    return false;
  }
  // Debug rows show only when the policy allows them and Ctrl is down at this moment, tested by
  // the key state's high bit.
  showDebug.store(policies().debugMenuPolicy.Show() && (kivo::KeyState(kivo::kVirtualKeyControl) & kKeyIsDown) != 0);
  // Sections prepare before the row hooks run, so the hooks see their fresh state.
  for (menuSection* section : sections()) section->menuOpening();
  ui().menu->Update(PrefsOrDefault());
  uiRefreshUpdateMenuVisibility();
  return true;
}

void app::clipboardIP(std::string_view title, std::string_view address) {
  // The main window owns what is put there.
  kivo::NativeWindow owner = mw->Handle();
  // Clear, then set, with the main window as owner; the first failure is logged and stops the
  // rest.
  if (base::Error err = kivo::clipboard::Clear(owner)) {
    Logf("unable to clear clipboard: %v", err);
    return;
  }
  if (base::Error err = kivo::clipboard::SetText(owner, address)) {
    Logf("unable to copy address to clipboard: %v", err);
    return;
  }
  // The balloon is skipped without an icon, and its failure is only logged.
  if (kivo::NotifyIcon* icon = getNI()) {
    if (base::Error err = icon->showMessage(title, base::Sprintf("Copied the IP address (%v) to the Clipboard", address),
                                            kivo::kBalloonCustom)) {
      Logf("unable to notify about copied address: %v", err);
    }
  }
}

}  // namespace orvane::ui
