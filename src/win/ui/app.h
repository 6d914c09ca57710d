// The application object: the one instance that ties the tray program
// together. It owns the hidden main window, the tray icon and the menu tree,
// keeps a copy of what the daemon last said, and follows the daemon's
// notification stream for the whole life of the process.
//
// Threads: the UI thread runs the message loop, every toolkit event and every
// posted function. The watch task runs the watch loop, `notify`,
// `handleWatchIPNBusErr` and `cacheProfileStatus`. Short tasks (service
// start, help pages, background preference edits) run on their own.
//
// Fields by guard: `mu` (the application lock) owns what the daemon last
// said, the profiles, the error text and the tray icon's reference;
// `ui()` reaches what only the UI thread touches; the fixed fields are set
// before Run; a few flags are atomics.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "base/guarded.h"
#include "base/time.h"
#include "client/local_client.h"
#include "logvane/backoff/backoff.h"
#include "ipn/engine_status.h"
#include "ipn/login_profile.h"
#include "ipn/masked_prefs.h"
#include "ipn/notify.h"
#include "ipn/options.h"
#include "ipn/prefs_view.h"
#include "ipn/state.h"
#include "kivo/main_window.h"
#include "kivo/notify_icon.h"
#include "kivo/ui_thread.h"
#include "types/netip/prefix.h"
#include "types/netmap/network_map.h"
#include "win/ui/atomic_text.h"
#include "win/ui/shell/com_apartment.h"
#include "win/ui/menus/menu_item.h"
#include "win/ui/policies.h"
#include "win/ui/stall_detector.h"
#include "win/ui/files/received_files.h"
#include "win/ui/menus/sections.h"
#include "win/ui/task_group.h"
#include "win/ui/tray_status.h"
#include "win/ui/updates/updates.h"

namespace orvane::ui {

// What the daemon last reported.
struct cachedState {
  ipn::State state = ipn::State::NoState;
  ipn::PrefsView prefs;
  std::shared_ptr<const netmap::NetworkMap> netmap;  // null: none
  ipn::EngineStatus engineStatus;
};

// Edits a partial preference record, given the current preferences.
using prefsEdit = std::function<void(const ipn::PrefsView&, ipn::MaskedPrefs&)>;

// A check row bound to one boolean preference and its Set flag.
struct prefCheckRow {
  std::string_view logName;
  std::string_view text;
  bool ipn::Prefs::*field;
  bool ipn::MaskedPrefs::*setFlag;
};

// What the application needs from outside that tests replace.
struct appDeps {
  // How the daemon is reached; empty: the default pipe or socket.
  std::string socketPath;
  base::Clock* clock = nullptr;  // null: the real clock
};

class app {
  // The UI thread's COM apartment for the whole life of the application:
  // the shell is asked for things from here (made first, left last).
  comApartment uiCom_;

 public:
  ~app();
  app(const app&) = delete;
  app& operator=(const app&) = delete;

  // ---- lifecycle -----------------------------------------------------------
  // UI thread; starts the background tasks, then runs the message loop until
  // the application exits. Returns the loop's exit code.
  int Run();
  // UI thread, after the loop: disposes of the sections, the tray icon and
  // the main window; later posted functions find no icon and only log.
  void Dispose();
  // Ends the background tasks: cancels the stop context (requests, polls and
  // the Notepad wait end with it) and waits for them until `deadline`.
  // False when some still run (a message box nobody answered, say): the
  // application must then not be destroyed, since they may still use it,
  // only left to the process's end. UI thread, after Dispose.
  [[nodiscard]] bool stopTasks(std::chrono::steady_clock::time_point deadline);
  // Reads the administrator policies into the policy fields (before populateTray).
  void loadPolicies();
  // Builds the tray icon and the whole menu (UI thread).
  [[nodiscard]] base::Error populateTray();

  // ---- daemon connection ---------------------------------------------------
  // Never returns; reconnects with back-off whenever the stream breaks.
  void watchBackendLoop();
  [[nodiscard]] base::Error Start(const base::Context& ctx, const ipn::Options& opts);

  // ---- locked accessors ----------------------------------------------------
  ipn::State State();
  ipn::PrefsView PrefsOrDefault();
  [[nodiscard]] base::Result<ipn::PrefsView> Prefs();
  std::shared_ptr<const netmap::NetworkMap> NetMap();
  std::vector<netip::Prefix> LocalAddrs();
  ipn::EngineStatus EngineStatus();
  base::Time Expiry();
  std::string AdminPageURL();
  bool isConnectedAndNonAdmin();
  std::string loginName();
  kivo::NotifyIcon* getNI();

  // ---- preference edits ----------------------------------------------------
  // Fetches the preferences when none are cached, fills an edit and sends it
  // without a time limit. The returned preferences are not used: the change
  // comes back through the notification stream.
  [[nodiscard]] base::Error UpdatePrefs(const prefsEdit& edit);
  // UpdatePrefs on a background task; a failure is only logged.
  void updatePrefsFromUIThread(prefsEdit edit);

  // ---- UI-thread posts (any thread; not merged, run in posting order) -------
  void updateIconSoon();
  void updateMenusSoon();
  void updateNetmapMenusSoon();
  void uiUpdateMenus();

  void cacheProfileStatus();
  void SetHelpURL(std::string url) { helpURL.Store(std::move(url)); }

  // ---- events (events.cc) --------------------------------------------------
  void notify(const ipn::Notify& n);
  void handleWatchIPNBusErr(const base::Error& err);
  void setErrMessage(std::string text);
  void trayClicked();

  // ---- tray status (tray_status.cc) ----------------------------------------
  void uiUpdateIcon();
  void stateChanged(ipn::State oldState, ipn::State newState);
  void uiUpdateClientStatus(ipn::State state);
  void uiNetmapChanged();

  // ---- stall detector (stall_detector.cc) ----------------------------------
  // Starts the detector's rounds, on the clock's timers; they go on until
  // the application stops its tasks. UI thread, once (from Run).
  void runDeadlockTicker();
  void logTickerTimeout();

  // ---- menu framework (menu_item.cc) ---------------------------------------
  menuItemPtr newActionItem(std::string_view logName, std::string_view text,
                            std::vector<menuBinding> bindings = {});
  menuItemPtr newCheckedItem(std::string_view logName, std::string_view text,
                             std::vector<menuBinding> bindings = {});
  menuItemPtr newRadioItem(std::string_view logName, std::string_view text,
                           std::vector<menuBinding> bindings = {});
  [[nodiscard]] base::Result<menuItemPtr> newSubmenuItem(std::string_view logName, std::string_view text,
                                                         std::function<void(menuItem&, const ipn::PrefsView&)> hook);
  menuItemPtr newSeparator();

  // ---- menu sections (account_menu.cc, devices_menu.cc, exit_node_menu.cc) --
  // The account section in a new "User" submenu; only that submenu can fail.
  [[nodiscard]] base::Result<userMenu> newUserMenu();
  // The devices section filling `submenu`; fails when the holding menu cannot be made.
  [[nodiscard]] base::Result<deviceMenu> newDeviceMenu(menuItemPtr submenu, deviceMenu::clickAction click);
  // The exit-node section filling `submenu`, editing preferences through `update`.
  routerMenu newRouterMenu(menuItemPtr submenu, prefsUpdater update);

  // The menu sections, in the order they are refreshed and disposed
  // (UI thread).
  std::array<menuSection*, 4> sections();

  // ---- main menu (main_menu.cc) --------------------------------------------
  // The context-menu handler: true shows the menu.
  bool onContextMenu();
  // Asks before unattended mode is turned on; true when the user said Yes.
  bool confirmUnattended();
  void clipboardIP(std::string_view title, std::string_view address);

  // ---- updates: forwarded to the update checker (updates.h) ---------------
  void updateLatestVersion() { updates_.updateLatestVersion(); }
  void setLatestVersion(std::string_view version, std::string_view installer) {
    updates_.setLatestVersion(version, installer);
  }
  std::string latestVersion() { return updates_.latestVersion(); }
  [[nodiscard]] base::Result<std::string> latestInstaller() { return updates_.latestInstaller(); }
  void noteClientVersion(const ipn::ClientVersion& cv) { updates_.noteClientVersion(cv); }
  bool shouldShowUpdateMenu() { return updates_.shouldShowUpdateMenu(); }
  void uiRefreshUpdateMenuVisibility() { updates_.uiRefreshUpdateMenuVisibility(); }
  void showUpdatePrompt() { updates_.showUpdatePrompt(); }
  const menuItemPtr& updateItem() const { return updates_.updateItem(); }
  UpdateChecker& updateChecker() { return updates_; }

  // ---- About and bug report (about.cc, bug_report.cc) -----------------------
  void showAboutDialog();  // UI thread
  // Starts the bug report on a background task (UI thread returns at once).
  void bugReport();
  void runBugReport();

  // ---- received files (received_files.h) ------------------------------------
  // The collection loop; clears the running mark when it ends. Background task.
  void fetchFiles() { files_.Collect(); }
  receivedFiles& receivedFileCollection() { return files_; }

  // Logs through logf, formatting once.
  template <typename... Args>
  void Logf(std::string_view format, const Args&... args) const {
    base::Log(logf, format, args...);
  }

  client::LocalClient& localClient() { return *lc_; }
  base::Clock& clock() { return *clock_; }
  // Ends when the application is being destroyed.
  const base::Context& stopContext() const { return stop_.first; }
  // Runs fn on a background task that the application waits for at the end.
  void goTask(std::function<void()> fn) { tasks_.Go(std::move(fn)); }
  kivo::MainWindow* mainWindow() { return mw.get(); }

  // ---- fields --------------------------------------------------------------
  // Fixed: set when the application is made, only read afterwards.
  const std::string logid;
  const base::Logf logf;
  // Disposed by Dispose but kept: posts made after that are dropped.
  const kivo::MainWindowPtr mw;

  // Atomic: read without a lock.
  AtomicText curBackendError;
  AtomicText helpURL;
  std::atomic<bool> showDebug{false};
  std::atomic<bool> usingOfflineRouter{false};

  // What the application lock guards: held for copies and assignments only,
  // never across a daemon request, a toolkit call or a message box (except
  // in Dispose).
  struct lockedFields {
    cachedState lastCached;
    std::string errMessage;
    ipn::LoginProfile currentProfile;
    std::vector<ipn::LoginProfile> knownProfiles;
    // The reference only; the icon itself is the UI thread's.
    std::unique_ptr<kivo::NotifyIcon> ni;
  };
  base::Guarded<lockedFields> mu;
  // A private copy of the last preferences received, for change detection;
  // locked only while `mu` is held (order: `mu`, then this).
  base::Guarded<std::optional<ipn::Prefs>, lockedFields> lastPrefs;

  // What only the UI thread touches.
  struct uiFields {
    bool expirationNotified = false;
    std::unique_ptr<rootMenu> menu;
    userMenu um;
    deviceMenu dm;
    deviceFinderRow fr;  // "Find a device..." in dm's submenu, and the finder
    routerMenu rm;
    std::vector<menuItemPtr> statusItems;
    // Fixed pictures; the one last shown is remembered.
    themedIcon icons;
  };
  // Stops the program when called off the UI thread.
  uiFields& ui() {
    kivo::CheckUiThread();
    return ui_;
  }

  // The administrator policies: read by loadPolicies before the tray is
  // built, only read afterwards (tests set their own before building).
  const Policies& policies() const { return policies_; }
  void setPolicies(const Policies& p) { policies_ = p; }

 private:
  friend base::Result<std::unique_ptr<app>> newApp(std::string logID, base::Logf logf, appDeps deps);
  app(std::string logID, base::Logf logf, kivo::MainWindowPtr mw, themedIcon icons, appDeps deps);

  void watchBackend(backoff::Backoff& bo);
  // How the move from the first watch to the engine watch ended.
  enum class engineSwitch { switched, streamEnded, refused };
  // Handles the notification that carried Running (and whatever the first
  // watch delivers meanwhile), then opens the engine watch and makes it
  // `watcher`. Watch task.
  engineSwitch switchToEngineWatch(std::shared_ptr<client::IPNBusWatcher>& watcher, ipn::Notify running);

  // ---- main-menu rows (main_menu.cc), top to bottom --------------------------
  // A submenu that cannot be made fails the whole tray.
  [[nodiscard]] base::Error buildMenu();
  void addStatusRows();
  [[nodiscard]] base::Error addAccountRows();
  [[nodiscard]] base::Error addDevicesRows();
  [[nodiscard]] base::Error addExitNodeRow();
  [[nodiscard]] base::Error addDebugMenu();
  [[nodiscard]] base::Error addPreferencesMenu();
  void addClosingRows();  // About, Update, Exit
  // The rows' refresh hooks.
  void updateMessageRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateStartRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateExpirationRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateBytesRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateStopRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateLoginRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateIPRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateDevicesRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateRoutersRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateDebugRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateLoginServerRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updatePreferencesRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateShieldsDownRow(menuItem& mi, const ipn::PrefsView& prefs);
  void updateServerModeRow(menuItem& mi, const ipn::PrefsView& prefs);
  updateFunc hook(void (app::*fn)(menuItem&, const ipn::PrefsView&));
  // An action row with a hook, kept in statusItems.
  menuItemPtr newStatusItem(std::string_view logName, std::string_view text,
                            void (app::*fn)(menuItem&, const ipn::PrefsView&));
  menuItemPtr newPrefCheckItem(const prefCheckRow& row);
  void resetToDefaults();

  base::Clock* clock_;
  std::unique_ptr<client::LocalClient> lc_;
  // Ends the background tasks when the application goes away, so that none
  // outlives it (requests "without a time limit" still end then).
  std::pair<base::Context, base::CancelFunc> stop_;
  receivedFiles files_;
  UpdateChecker updates_;
  Policies policies_;
  uiFields ui_;
  taskGroup tasks_;
  // Last: its rounds take mu, so it goes first.
  std::unique_ptr<stallDetector> ticker_;
};

// Creates the main window (hidden) and loads the tray pictures. UI thread:
// the calling thread becomes the UI thread.
[[nodiscard]] base::Result<std::unique_ptr<app>> newApp(std::string logID, base::Logf logf, appDeps deps = {});

// The preferences used when the daemon has reported none.
const ipn::PrefsView& defaultPrefs();

}  // namespace orvane::ui
