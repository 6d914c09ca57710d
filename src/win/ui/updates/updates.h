// The update checker: the package server's JSON feed, the poll schedule and
// the prompt behind the "Update" menu item. The program never downloads or
// runs an installer itself; it only opens the installer's address in the
// browser. `UpdateChecker` holds the state and the "Update" row; the
// application forwards to it under the same names.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/format.h"
#include "base/guarded.h"
#include "ipn/client_version.h"
#include "kivo/main_window.h"
#include "kivo/notify_icon.h"
#include "win/ui/menus/menu_item.h"
#include "win/ui/updates/update_feed.h"
#include "win/ui/updates/update_state.h"

namespace orvane::ui {

// The environment knob naming the package server's base address.
inline constexpr std::string_view kUpdateFeedURLKnob = "OV_UPDATE_FEED_URL";
inline constexpr std::string_view kDefaultUpdateFeedURL = "https://pkgs.orvane.com";
// Feed answers are small; anything larger is refused.
inline constexpr size_t kMaxFeedAnswer = 1 << 20;

// Sends the feed request (the connection is closed afterwards) and reads the
// answer; the status code is not looked at. The only time limit is ctx's.
[[nodiscard]] base::Result<feedAnswer> fetchLatestVersion(const base::Context& ctx, const feedRequest& r,
                                                          const base::Logf& logf);

// lo plus a whole number of seconds drawn uniformly from [0, whole seconds
// between lo and hi); lo when they are less than a second apart.
base::Duration between(base::Duration lo, base::Duration hi, std::mt19937_64& rng);
base::Duration between(base::Duration lo, base::Duration hi);

// The native architecture from IsWow64Process2's answer: with the call
// succeeding and a non-zero process machine, the native machine decides
// (0x014C "x86", 0x8664 "amd64", 0xAA64 "arm64", others "amd64"); else "amd64".
std::string archFromMachines(bool callSucceeded, uint16_t processMachine, uint16_t nativeMachine);
// The running system's native architecture (Linux build: "amd64").
std::string nativeArch();

// The update prompt behind the "Update" item (UI thread; boxes owned by
// owner). `latest` is the display form ("unknown" when none is known).
// `installer` looks up the installer address on Yes; `open` opens it.
struct updatePromptDeps {
  kivo::MainWindow* owner = nullptr;
  base::Logf logf;
  bool known = false;  // a latest version is known
  std::string latest;
  std::string current;
  std::string track;
  std::function<base::Result<std::string>()> installer;
  // Opens the address; its error is shown in a box.
  std::function<base::Error(const std::string&)> open;
};
void runUpdatePrompt(const updatePromptDeps& d);

// What the checker needs from the application.
struct updateCheckerHost {
  base::Logf logf;
  base::Clock* clock = nullptr;
  // Ends the polls and lookups in flight when the application stops.
  const base::Context* stop = nullptr;
  // Runs a function on a background task that the application waits for.
  std::function<void(std::function<void()>)> goTask;
  // Owns the prompt's boxes and takes the posts to the UI thread.
  kivo::MainWindow* window = nullptr;
  // The tray icon for the update balloon; null once it is gone.
  std::function<kivo::NotifyIcon*()> trayIcon;
  // The "UpdateMenu" policy: false hides the "Update" row whatever the versions.
  std::function<bool()> menuAllowed;
};

// The newest known version (polled from the feed, or told by the daemon)
// and the "Update" row it shows. Its state has a lock of its own, held only
// for copies and assignments. Any thread unless marked.
class UpdateChecker {
 public:
  explicit UpdateChecker(updateCheckerHost host) : host_(std::move(host)) {}
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  // One feed poll with a 10-second limit; stores the result and schedules
  // the next poll. Background task.
  void updateLatestVersion();
  // With the state locked: replaces the pending poll with one after d.
  void scheduleUpdatePollLocked(base::Locked<updateState>& s, base::Duration d);
  // Stores a version learnt elsewhere; empty is ignored.
  void setLatestVersion(std::string_view version, std::string_view installer);
  // The newest known version, "unknown" when none is.
  std::string latestVersion();
  // The stored installer address, else a 4-second feed lookup (not stored).
  [[nodiscard]] base::Result<std::string> latestInstaller();
  // The daemon's client-version news (watch task; posts to the UI thread).
  void noteClientVersion(const ipn::ClientVersion& cv);
  bool shouldShowUpdateMenu();
  void uiRefreshUpdateMenuVisibility();  // UI thread
  void showUpdatePrompt();               // UI thread: the "Update" item
  feedRequest updateFeedRequest();

  // The "Update" row, made by the main menu (UI thread).
  void setUpdateItem(menuItemPtr item);
  const menuItemPtr& updateItem() const;

  [[nodiscard]] base::Locked<updateState> Lock() { return state_.Lock(); }

 private:
  template <typename... Args>
  void Logf(std::string_view format, const Args&... args) const {
    base::Log(host_.logf, format, args...);
  }

  const updateCheckerHost host_;
  base::Guarded<updateState> state_;
  menuItemPtr updateItem_;  // UI thread
};

}  // namespace orvane::ui
