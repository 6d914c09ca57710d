/*
 * Polls the package server's feed for the newest version, keeps it in the checker's locked state,
 * and drives the "Update" row and its prompt. A poll runs on a background task:
 * updateLatestVersion builds a request through updateFeedRequest, fetches it, stores a well-formed
 * answer and re-arms the single pending timer through scheduleUpdatePollLocked. Versions reported
 * by the daemon come in through noteClientVersion and setLatestVersion, and UI refreshes are
 * posted to the window. showUpdatePrompt copies the state and hands runUpdatePrompt the lookups it
 * needs, ending with the installer address opened in the browser.
 */
#include "win/ui/updates/updates.h"

#include "envknob/envknob.h"
#include "hostinfo/hostinfo.h"
#include "kivo/msgbox.h"
#include "net/http/client.h"
#include "net/ovhttpproxy/auth_header.h"
#include "version/compare.h"
#include "kivo/ui_thread.h"
#include "win/ui/shell/browser.h"

namespace orvane::ui {

using namespace std::chrono_literals;

namespace {

constexpr base::Duration kPollTimeout = 10s;
constexpr base::Duration kInstallerLookupTimeout = 4s;
// Each wait is drawn by `between`: a failed or malformed poll waits somewhere in [30 min, 60 min),
// and a good one waits in [12 h, 24 h), to the second.
constexpr base::Duration kRetryMin = 30min;
constexpr base::Duration kRetryMax = 60min;
constexpr base::Duration kNextPollMin = 12h;
constexpr base::Duration kNextPollMax = 24h;

constexpr std::string_view kUpdateTitle = "Update Orvane";

}  // namespace

std::string updateFeedBaseURL() {
  std::string url = envknob::String(kUpdateFeedURLKnob);
  if (url.empty()) url = kDefaultUpdateFeedURL;
  while (url.ends_with('/')) url.pop_back();
  return url;
}

base::Result<feedAnswer> fetchLatestVersion(const base::Context& ctx, const feedRequest& r, const base::Logf& logf) {
  net::http::ClientOptions opts;
  opts.disable_keep_alives = true;
  // The same proxy choice as the log uploads: without it, a network that
  // needs a proxy or a PAC file never shows the Update row.
  ovhttpproxy::UseSystemProxies(opts, {.logf = logf});
  net::http::Client client(std::move(opts));
  net::http::Request req("GET", feedURL(r));
  req.header.Set("User-Agent", base::Sprintf("Orvane-Windows/%s;%s;%s", r.currentVersion, "amd64", r.osVersion));
  if (!r.packaging.empty()) req.header.Set("Orvane-Packaging", r.packaging);
  req.close = true;
  auto res = client.Do(ctx, std::move(req));
  if (!res) return base::Fail(res.error());
  // The read stops at kMaxFeedAnswer (1 MiB), and the body is closed before the read's result is
  // checked, so a failed read still releases it.
  auto body = net::http::ReadAll(ctx, *res->body, kMaxFeedAnswer);
  res->body->Close();
  if (!body) return base::Fail(body.error());
  return parseFeedAnswer(r, *body);
}

base::Duration between(base::Duration lo, base::Duration hi, std::mt19937_64& rng) {
  // Truncates to whole seconds: lo 30min and hi 60min give 1800, so the draw is 0..1799 and the
  // result runs from 30min to 59min59s.
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(hi - lo).count();
  if (secs <= 0) return lo;
  std::uniform_int_distribution<int64_t> dist(0, secs - 1);
  return lo + std::chrono::seconds(dist(rng));
}

base::Duration between(base::Duration lo, base::Duration hi) {
  // One engine per thread, seeded once, so concurrent callers never share an engine.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return between(lo, hi, rng);
}

std::string archFromMachines(bool callSucceeded, uint16_t processMachine, uint16_t nativeMachine) {
  // A failed call or a zero process machine ignores the native machine, so (false, 0, 0xAA64)
  // still gives "amd64".
  if (!callSucceeded || processMachine == 0) return "amd64";
  switch (nativeMachine) {
    case 0x014C: return "x86";
    case 0x8664: return "amd64";
    case 0xAA64: return "arm64";
    default: return "amd64";
  }
}

void runUpdatePrompt(const updatePromptDeps& d) {
  base::Log(d.logf, "show-update: latest=%v;  current=%q", d.latest, d.current);
  if (!d.known) {
    kivo::MsgBox(d.owner, kUpdateTitle, "No update information available.", kivo::kMsgBoxOK);
    return;
  }
  // Anything but strictly newer counts as no update: latest "1.76.0" against current "1.76.0"
  // compares 0 and shows this box.
  if (version::Compare(d.latest, d.current) != 1) {
    kivo::MsgBox(d.owner, kUpdateTitle, "No update available for the " + d.track + " track.", kivo::kMsgBoxOK);
    return;
  }
  std::string text = "Download latest Orvane to update from ";
  if (d.track == "unstable") text += "unstable version ";
  text += d.current + " to " + d.latest + "?";
  bool yes = kivo::MsgBox(d.owner, "Update Orvane?", text, kivo::kMsgBoxYesNo) == kivo::kButtonYes;
  base::Log(d.logf, "show-update: confirm=%v", yes);
  if (!yes) return;
  // The lookup runs only after Yes; from showUpdatePrompt it is latestInstaller, which may fetch
  // the feed on this thread.
  auto addr = d.installer();
  if (!addr) {
    kivo::MsgBox(d.owner, kUpdateTitle, "Failed to find installer.", kivo::kMsgBoxOK | kivo::kMsgBoxIconError);
    return;
  }
  // An address the browser cannot be given (none, or one that does not
  // parse) would otherwise open nothing and say nothing.
  if (base::Error err = d.open(*addr)) {
    base::Log(d.logf, "show-update: open installer: %v", err);
    kivo::MsgBox(d.owner, kUpdateTitle, base::Sprintf("Failed to open installer %q:\r\n%v", *addr, err),
                 kivo::kMsgBoxOK | kivo::kMsgBoxIconError);
  }
}

// ---- the checker -----------------------------------------------------------

feedRequest UpdateChecker::updateFeedRequest() {
  feedRequest r;
  {
    // Only the copies are made under the lock; the host-information calls below run without it.
    auto s = state_.Lock();
    r.baseURL = s->feedBaseURL;
    r.track = s->track;
    r.currentVersion = s->currentVersion;
  }
  r.arch = nativeArch();
  r.osVersion = hostinfo::GetOSVersion();
  r.packaging = hostinfo::packageTypeCached();
  return r;
}

void UpdateChecker::updateLatestVersion() {
  // Derived from the application's stop context, so stopping also ends a poll in flight; cancel
  // releases the timeout once the fetch returns.
  auto [ctx, cancel] = base::Context::WithTimeout(*host_.stop, kPollTimeout, *host_.clock);
  auto got = fetchLatestVersion(ctx, updateFeedRequest(), host_.logf);
  cancel();
  Logf("latest version check: %q, %v", got ? got->version : std::string(), got ? base::Error() : got.error());
  // Locked only after the fetch, so the network wait never holds the state.
  auto s = state_.Lock();
  if (!got) {
    scheduleUpdatePollLocked(s, between(kRetryMin, kRetryMax));
    return;
  }
  if (!wellFormedVersion(got->version)) {
    // Not a version at all: no update, and asked again like a failed poll.
    Logf("latest version check: ignoring malformed version %q", got->version);
    scheduleUpdatePollLocked(s, between(kRetryMin, kRetryMax));
    return;
  }
  // A repeat of the stored version keeps its installer; a new version replaces both, even with an
  // empty installer.
  if (got->version != s->latestVersion) {
    s->latestVersion = got->version;
    s->latestInstaller = got->installer;
  }
  scheduleUpdatePollLocked(s, between(kNextPollMin, kNextPollMax));
}

void UpdateChecker::scheduleUpdatePollLocked(base::Locked<updateState>& s, base::Duration d) {
  // Stopping the old timer before replacing it keeps at most one poll pending.
  if (s->t) s->t->Stop();
  std::shared_ptr<updatePollGuard> guard = s->guard;
  // The stop callback is registered once, on the first scheduling, and shares the guard with every
  // timer.
  if (!s->stopRegistration_set) {
    s->stopRegistration_set = true;
    // Runs when the application stops, before it waits for its tasks.
    s->stopRegistration = host_.stop->OnDone([guard] {
      std::lock_guard g(guard->mu);
      guard->alive = false;
    });
  }
  // Both callbacks take guard->mu, so a timer that fires after stop sees alive false and starts no
  // task, while one that won the lock first has started its task before stop's wait begins.
  s->t = host_.clock->AfterFunc(d, [this, guard] {
    std::lock_guard g(guard->mu);
    if (guard->alive) host_.goTask([this] { updateLatestVersion(); });
  });
}

void UpdateChecker::setLatestVersion(std::string_view version, std::string_view installer) {
  // Returns before locking or logging.
  if (version.empty()) return;
  auto s = state_.Lock();
  Logf("setLatestVersion(%q, %q)", version, installer);
  if (!wellFormedVersion(version)) {
    Logf("setLatestVersion: ignoring malformed version %q", version);
    return;
  }
  if (version != s->latestVersion) {
    s->latestVersion = std::string(version);
    s->latestInstaller = std::string(installer);
  }
}

std::string UpdateChecker::latestVersion() {
  auto s = state_.Lock();
  // The state keeps empty; only this display form says "unknown".
  return s->latestVersion.empty() ? "unknown" : s->latestVersion;
}

base::Result<std::string> UpdateChecker::latestInstaller() {
  {
    auto s = state_.Lock();
    // A stored address needs no network; a looked-up one is returned but not stored.
    if (!s->latestInstaller.empty()) return s->latestInstaller;
  }
  auto [ctx, cancel] = base::Context::WithTimeout(*host_.stop, kInstallerLookupTimeout, *host_.clock);
  auto got = fetchLatestVersion(ctx, updateFeedRequest(), host_.logf);
  cancel();
  if (!got) return base::Fail(got.error());
  return got->installer;
}

void UpdateChecker::noteClientVersion(const ipn::ClientVersion& cv) {
  if (cv.RunningLatest) {
    Logf("Notify: running latest version");
    // The temporary lock ends with this statement, before setLatestVersion locks again; storing
    // the current version makes the row hide, since it compares equal.
    std::string current = state_.Lock()->currentVersion;
    setLatestVersion(current, "");
    host_.window->Synchronize([this] { uiRefreshUpdateMenuVisibility(); });
    return;
  }
  // Neither running the latest nor naming a version: nothing changes and no balloon shows.
  if (cv.LatestVersion.empty()) return;
  setLatestVersion(cv.LatestVersion, "");
  host_.window->Synchronize([this] { uiRefreshUpdateMenuVisibility(); });
  if (!cv.Notify) return;
  std::string text = cv.NotifyText.empty() ? base::Sprintf("Orvane %v is available for download.", cv.LatestVersion)
                                           : cv.NotifyText;
  host_.window->Synchronize([this, text] {
    kivo::NotifyIcon* icon = host_.trayIcon();
    // The icon can be gone during shutdown; the balloon is then skipped and logged.
    if (!icon) {
      Logf("update balloon: no tray icon (shutting down?)");
      return;
    }
    if (base::Error err = icon->showMessage("Orvane Update Available", text, kivo::kBalloonCustom, icon->Icon())) {
      Logf("update balloon: %v", err);
    }
  });
}

bool UpdateChecker::shouldShowUpdateMenu() {
  // The policy is checked first, without the lock; the row needs a known version strictly newer
  // than the running one.
  if (!host_.menuAllowed()) return false;
  auto s = state_.Lock();
  return !s->latestVersion.empty() && version::Compare(s->latestVersion, s->currentVersion) > 0;
}

void UpdateChecker::uiRefreshUpdateMenuVisibility() {
  if (const menuItemPtr& item = updateItem()) item->SetVisible(shouldShowUpdateMenu());
}

void UpdateChecker::showUpdatePrompt() {
  updatePromptDeps d;
  d.owner = host_.window;
  d.logf = host_.logf;
  {
    auto s = state_.Lock();
    d.known = !s->latestVersion.empty();
    d.current = s->currentVersion;
    d.track = s->track;
  }
  // known comes from the raw state, while latest is the display form, so an unknown version shows
  // as "unknown".
  d.latest = latestVersion();
  d.installer = [this] { return latestInstaller(); };
  d.open = [this](const std::string& url) { return browserOpen(host_.logf, url, false); };
  runUpdatePrompt(d);
}

void UpdateChecker::setUpdateItem(menuItemPtr item) {
  // updateItem_ has no lock; this check holds it to the UI thread.
  kivo::CheckUiThread();
  updateItem_ = std::move(item);
}

const menuItemPtr& UpdateChecker::updateItem() const {
  kivo::CheckUiThread();
  return updateItem_;
}

}  // namespace orvane::ui
