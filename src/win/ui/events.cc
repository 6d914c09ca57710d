// What the application does with each notification of the daemon, with a
// failure to reach it, and with a click on the tray icon or a balloon.
#include <memory>
#include <utility>

#include "base/stdlog.h"
#include "hostinfo/hostinfo.h"
#include "version/version.h"
#include "win/ui/app.h"
#include "win/ui/shell/browser.h"
#include "win/ui/error_box.h"
#include "win/ui/service/service.h"
#include "win/ui/shell/win7.h"

namespace orvane::ui {

namespace {

// Shown when the tray is clicked in the other-user state and the backend sent no message.
constexpr std::string_view kInUseOtherUserDefault = "Orvane is already in use by another user.";

// Maps a service state to the first line of the connection error. An unlisted state is named in
// parentheses after the generic failure text.
std::string serviceMessage(const serviceState& st) {
  if (st == "Running") return "Failed to connect to Orvane service.";
  if (st == "Stopped") return "Orvane service stopped.";
  if (st == "ServiceNotExist") return "Orvane service not installed on this machine.";
  if (st == "ServiceErrorChecking") return "Failed to connect to Orvane service and failed to query its state.";
  return base::Sprintf("Failed to connect to Orvane service (%s)", st);
}

}  // namespace

std::string win7hotfixmsg() { return win7hotfixmsgFor(hostinfo::GetOSVersion()); }

// trayClicked reads errMessage under the same lock.
void app::setErrMessage(std::string text) { mu.Lock()->errMessage = std::move(text); }

// Merges the fields present in n into the cached state under mu, then acts on the changes after
// the lock is dropped. The UI scheduling and message boxes therefore run without holding it.
void app::notify(const ipn::Notify& n) {
  ipn::State oldState, newState;
  bool prefsChanged = false;
  // The map this notification replaces, let go only after `mu`: freeing a
  // big one takes milliseconds that the UI thread would wait on the lock.
  std::shared_ptr<const netmap::NetworkMap> replacedMap;
  {
    auto g = mu.Lock();
    cachedState& c = g->lastCached;
    oldState = c.state;
    if (n.BackendLogID) Logf("Handle: logs: be:%v fe:%v", *n.BackendLogID, logid);
    if (n.State) c.state = *n.State;
    newState = c.state;
    if (n.Prefs && n.Prefs->Valid()) {
      c.prefs = *n.Prefs;
      // Prefs count as changed only when they differ from the last ones stored, so a repeated
      // identical prefs message does not redraw the menus or the icon.
      auto last = lastPrefs.Lock(g);
      if (!*last || !n.Prefs->Equals(ipn::PrefsView::Of(**last))) {
        *last = n.Prefs->AsStruct();
        prefsChanged = true;
      }
    }
    // std::exchange hands the old map to replacedMap, which lets go of it when notify returns.
    if (n.NetMap) replacedMap = std::exchange(c.netmap, n.NetMap);
    if (n.Engine) c.engineStatus = *n.Engine;
    // One collection at a time: a running one asks again until the list is
    // empty, so it also picks up the files announced now.
    if (n.FilesWaiting && files_.TryBegin()) goTask([this] { fetchFiles(); });
  }
  if (n.ClientVersion) noteClientVersion(*n.ClientVersion);

  // Old and new states are compared from copies taken under the lock, so stateChanged sees the
  // pair from this notification.
  bool stateChangedNow = oldState != newState;
  if (stateChangedNow) {
    stateChanged(oldState, newState);
    updateIconSoon();
    updateMenusSoon();
  }
  if (n.ErrMessage) {
    setErrMessage(*n.ErrMessage);
    // In the other-user state the message is only stored, for trayClicked to show. Any other state
    // shows it in the error box and then passes it to Fatalf.
    if (newState != ipn::State::InUseOtherUser) {
      errorMsgBox(mw.get(), "%sOrvane backend error:\r\n%v", win7hotfixmsg(), *n.ErrMessage);
      base::stdlog::Fatalf("backend error: %v", *n.ErrMessage);
    }
  }
  if (n.NetMap) updateNetmapMenusSoon();
  if (n.BrowseToURL) {
    if (base::Error err = browserOpen(logf, *n.BrowseToURL, PrefsOrDefault().NotepadURLs())) {
      Logf("browser open: %v", err);
    }
  }
  // A state change has already scheduled these updates; they are requested again here so that a
  // prefs-only change is covered too.
  if (stateChangedNow || prefsChanged) {
    updateMenusSoon();
    if (prefsChanged) updateIconSoon();
  }
  cacheProfileStatus();
}

// A 401 reply is treated as the daemon being in use by another user. The backend error is cleared,
// and a synthetic notification moves the state to InUseOtherUser. Any other failure stores a
// message built from the service state, version and log ID, and moves the state to NoState.
void app::handleWatchIPNBusErr(const base::Error& err) {
  if (err.message().find("401 Unauthorized") != std::string::npos) {
    curBackendError.Store("");
    ipn::Notify n;
    n.State = ipn::State::InUseOtherUser;
    notify(n);
    return;
  }
  Logf("watchBackend: Connect: %v", err);
  serviceState st = getServiceState(logf);
  Logf("service state: %v", st);
  curBackendError.Store(base::Sprintf("%s%s\r\n\r\nVersion %v (%v)\r\n\r\nLogID: %v\r\n(Ctrl-C to copy this text)\r\n",
                                      win7hotfixmsg(), serviceMessage(st), version::Short(),
                                      version::versionGitHash(), logid));
  ipn::Notify n;
  n.State = ipn::State::NoState;
  notify(n);
}

// Clicks are handled in priority order: start login (also once expiry has been notified), open the
// admin page for machine auth, show the other-user message, then turn the connection on if it is
// off.
void app::trayClicked() {
  bool expiring = ui().expirationNotified;
  std::string errMsg = mu.Lock()->errMessage;
  ipn::State st = State();
  ipn::PrefsView prefs = PrefsOrDefault();
  Logf("trayClicked: state=%v", st);
  if (st == ipn::State::NeedsLogin || expiring) {
    (void)localClient().StartLoginInteractive(stopContext());
    return;
  }
  if (st == ipn::State::NeedsMachineAuth) {
    if (base::Error err = browserOpen(logf, AdminPageURL(), prefs.NotepadURLs())) {
      Logf("failed to open browser: %v", err);
    }
    return;
  }
  if (st == ipn::State::InUseOtherUser) {
    std::string msg = errMsg.empty() ? std::string(kInUseOtherUserDefault) : errMsg;
    Logf("trayClicked: errMessage: %v", msg);
    errorMsgBox(mw.get(), "%s", msg);
    return;
  }
  // Already running: a click does nothing more.
  if (prefs.WantRunning()) return;
  // The prefs update runs as a separate task. Only WantRunning is changed, because its Set flag
  // marks the one field to apply.
  goTask([this] {
    (void)UpdatePrefs([](const ipn::PrefsView&, ipn::MaskedPrefs& mp) {
      mp.Prefs.WantRunning = true;
      mp.WantRunningSet = true;
    });
  });
}

}  // namespace orvane::ui
