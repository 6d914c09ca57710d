/*
 * Builds the application object and serves its shared state. The constructor wires the local
 * client, the stop context, the received-files collector and the update checker; newApp adds the
 * help and close handlers. The accessors copy fields of the cached daemon state under mu, and
 * Prefs falls back to a timed daemon request. The ...Soon methods post work to the UI thread
 * through the main window, and teardown cancels the stop context before waiting for the tasks.
 */
#include "win/ui/app.h"

#include "base/stdlog.h"
#include "version/version.h"
#include "win/ui/menus/map_reading.h"
#include "win/ui/shell/browser.h"
#include "win/ui/files/received_file_io.h"

namespace orvane::ui {

using namespace std::chrono_literals;

namespace {

// Time limit for the daemon requests in Prefs and cacheProfileStatus.
constexpr base::Duration kCacheRefreshLimit = 3s;

ipn::PrefsView makeDefaultPrefs() {
  ipn::Prefs p;
  p.ControlURL = "";
  p.RouteAll = true;
  p.AllowSingleHosts = true;
  p.CorpDNS = true;
  p.WantRunning = false;
  p.NetfilterMode = ipn::NetfilterMode::On;
  return ipn::PrefsView::Of(std::move(p));
}

}  // namespace

const ipn::PrefsView& defaultPrefs() {
  // Made once and never deleted, so the returned reference stays valid for the rest of the
  // process.
  static const ipn::PrefsView* p = new ipn::PrefsView(makeDefaultPrefs());
  return *p;
}

// files_ and updates_ are built from lc_, clock_ and stop_, which are declared, and so
// initialized, before them.
app::app(std::string logID, base::Logf logfn, kivo::MainWindowPtr window, themedIcon ic, appDeps deps)
    : logid(std::move(logID)),
      logf(std::move(logfn)),
      mw(std::move(window)),
      clock_(deps.clock ? deps.clock : &base::RealClock()),
      lc_(std::make_unique<client::LocalClient>()),
      stop_(base::Context::WithCancel(base::Context::Background())),
      files_(receivedFilesDeps{.lc = lc_.get(),
                               .logf = logf,
                               .downloads = [] { return downloadsFolder(); },
                               // The collection ends with the application.
                               .ctx = stop_.first}),
      updates_(updateCheckerHost{
          .logf = logf,
          .clock = clock_,
          .stop = &stop_.first,
          .goTask = [this](std::function<void()> fn) { goTask(std::move(fn)); },
          .window = mw.get(),
          .trayIcon = [this] { return getNI(); },
          .menuAllowed = [this] { return policies_.updateMenuPolicy.Show(); },
      }) {
  ui_.icons = std::move(ic);
  lc_->Socket = deps.socketPath;
  lc_->clock = clock_;
}

app::~app() {
  // Cancelling first lets tasks blocked on requests without a time limit return; otherwise Wait
  // could block forever.
  stop_.second();
  tasks_.Wait();
}

// Stops the ticker before waiting; with two tasks and the ticker still running at the deadline,
// the log reports 3.
bool app::stopTasks(std::chrono::steady_clock::time_point deadline) {
  stop_.second();
  if (ticker_) ticker_->Stop();
  const bool tasksEnded = tasks_.WaitUntil(deadline);
  const bool tickerEnded = !ticker_ || ticker_->WaitUntil(deadline);
  if (tasksEnded && tickerEnded) return true;
  Logf("exiting with %d background tasks still running", tasks_.Running() + (tickerEnded ? 0 : 1));
  return false;
}

base::Result<std::unique_ptr<app>> newApp(std::string logID, base::Logf logf, appDeps deps) {
  base::Log(logf, "creating mainWindow");
  auto mw = kivo::NewMainWindow("Orvane " + version::Short());
  if (!mw) {
    base::Log(logf, "failed creating main window: %v", mw.error());
    return base::Fail(mw.error());
  }
  (void)(*mw)->SetVisible(false);
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<app> a(new app(std::move(logID), std::move(logf), *mw, mustLoadIcons(), std::move(deps)));
  app* self = a.get();
  // Returns false when no help URL is stored; otherwise the browser opens on a background task so
  // the UI thread does not wait for it.
  self->mw->SetHelpHandler([self]() -> bool {
    std::string url = self->helpURL.Load();
    if (url.empty()) return false;
    self->Logf("help: %v", url);
    bool notepad = self->PrefsOrDefault().NotepadURLs();
    self->goTask([self, url, notepad] { (void)browserOpen(self->logf, url, notepad); });
    return true;
  });
  // Closing the main window ends the message loop with exit code 0.
  self->mw->Closing().Once([] { kivo::Exit(0); });
  return a;
}

void app::loadPolicies() { policies_ = LoadPolicies(); }

// The tasks start before the message loop, which blocks here until the application exits.
int app::Run() {
  goTask([this] { updateLatestVersion(); });
  goTask([this] { watchBackendLoop(); });
  runDeadlockTicker();
  return mw->Run();
}

void app::Dispose() {
  // mu stays held while the sections and the tray icon are disposed.
  auto g = mu.Lock();
  for (menuSection* section : sections()) section->Dispose();
  if (g->ni) {
    if (base::Error err = g->ni->Dispose()) Logf("Failed to dispose tray icon: %v", err);
    g->ni.reset();
  }
  // The window object stays for posts from background tasks: once disposed
  // it drops them.
  mw->Dispose();
}

std::array<menuSection*, 4> app::sections() {
  uiFields& u = ui();
  // The finder's row after the devices section, which may refill its submenu.
  return {&u.dm, &u.fr, &u.rm, &u.um};
}

// ---- accessors -------------------------------------------------------------

ipn::State app::State() { return mu.Lock()->lastCached.state; }

ipn::PrefsView app::PrefsOrDefault() {
  auto g = mu.Lock();
  // Without cached preferences, callers get the shared defaults instead of an invalid view.
  return g->lastCached.prefs.Valid() ? g->lastCached.prefs : defaultPrefs();
}

// The lock is released before the request, so it is never held across a daemon call.
base::Result<ipn::PrefsView> app::Prefs() {
  {
    auto g = mu.Lock();
    if (g->lastCached.prefs.Valid()) return g->lastCached.prefs;
  }
  auto [ctx, cancel] = base::Context::WithTimeout(stopContext(), kCacheRefreshLimit, clock());
  auto fetched = lc_->GetPrefs(ctx);
  cancel();
  if (!fetched) {
    Logf("GetPrefs failed: %v, returning empty prefs", fetched.error());
    return base::Fail(fetched.error());
  }
  auto g = mu.Lock();
  cachedState& c = g->lastCached;
  // The notification stream may have stored preferences during the request; the cached ones win
  // over the fetched copy.
  if (c.prefs.Valid()) return c.prefs;  // the stream got there first
  c.prefs = ipn::PrefsView::Of(std::move(*fetched));
  return c.prefs;
}

std::shared_ptr<const netmap::NetworkMap> app::NetMap() { return mu.Lock()->lastCached.netmap; }

std::vector<netip::Prefix> app::LocalAddrs() {
  auto g = mu.Lock();
  const auto& nm = g->lastCached.netmap;
  return nm ? nm->Addresses : std::vector<netip::Prefix>{};
}

ipn::EngineStatus app::EngineStatus() { return mu.Lock()->lastCached.engineStatus; }

base::Time app::Expiry() {
  auto g = mu.Lock();
  const auto& nm = g->lastCached.netmap;
  return nm ? nm->Expiry : base::Time();
}

std::string app::AdminPageURL() {
  auto g = mu.Lock();
  const ipn::PrefsView& prefs = g->lastCached.prefs;
  return prefs.Valid() ? prefs.AdminPageURL() : "";
}

bool app::isConnectedAndNonAdmin() {
  auto g = mu.Lock();
  const cachedState& c = g->lastCached;
  // False unless the state is Running and the map has a self node.
  if (c.state != ipn::State::Running || !c.netmap || !c.netmap->SelfNode) return false;
  return !c.netmap->SelfIsAdmin();
}

std::string app::loginName() {
  ipn::PrefsView p = PrefsOrDefault();
  const auto& persist = p.Persist();
  return persist ? persist->LoginName : "";
}

kivo::NotifyIcon* app::getNI() { return mu.Lock()->ni.get(); }

// ---- preference edits --------------------------------------------------------

base::Error app::UpdatePrefs(const prefsEdit& edit) {
  // Prefs may ask the daemon when nothing is cached, and a failure there ends the edit before
  // anything is sent.
  auto prefs = Prefs();
  if (!prefs) return prefs.error();
  ipn::MaskedPrefs mp;
  {
    // The edit runs with mu held, so notify cannot replace the cached state while it fills mp.
    auto held = mu.Lock();
    edit(*prefs, mp);
  }
  // Only the stop context limits this request: it ends when the application is destroyed.
  auto got = lc_->EditPrefs(stopContext(), mp);
  return got ? base::Error() : got.error();
}

void app::updatePrefsFromUIThread(prefsEdit edit) {
  goTask([this, edit = std::move(edit)] {
    if (base::Error err = UpdatePrefs(edit)) Logf("error updating prefs: %v", err);
  });
}

void app::cacheProfileStatus() {
  // On failure, the previously cached profiles stay as they were.
  auto [ctx, cancel] = base::Context::WithTimeout(stopContext(), kCacheRefreshLimit, clock());
  auto status = lc_->ProfileStatus(ctx);
  cancel();
  if (!status) {
    Logf("localClient.ProfileStatus failed: %v", status.error());
    return;
  }
  // Both are assigned under one lock, so readers never see the current profile from one answer and
  // the list from another.
  auto g = mu.Lock();
  g->currentProfile = std::move(status->current);
  g->knownProfiles = std::move(status->all);
}

// ---- UI-thread posts ---------------------------------------------------------

void app::updateIconSoon() {
  // Posted functions run on the UI thread in posting order.
  mw->Synchronize([this] { uiUpdateIcon(); });
}

void app::updateMenusSoon() {
  mw->Synchronize([this] { uiUpdateMenus(); });
}

void app::updateNetmapMenusSoon() {
  // Reading the map grows with the network: it is done here, on the
  // notifying task, and the UI thread only applies what was found.
  std::shared_ptr<const netmap::NetworkMap> nm = NetMap();
  ipn::PrefsView prefs = PrefsOrDefault();
  auto reading = std::make_shared<const MapReading>(
      ReadMap(nm.get(), clock().Now(), prefs.Valid() ? prefs.ExitNodeID() : netmap::StableNodeID()));
  mw->Synchronize(
      [this, reading = std::move(reading)] {
        uiFields& u = ui();
        // Each section's pointer shares ownership of the whole reading while pointing at its own
        // part, so the reading lives as long as either section keeps its part.
        u.dm.TakeReading(std::shared_ptr<const DeviceReading>(reading, &reading->devices));
        u.rm.TakeReading(std::shared_ptr<const ExitNodeReading>(reading, &reading->exitNodes));
        // Runs only after both sections hold the new reading.
        uiNetmapChanged();
      },
      "map refresh");
}

void app::uiUpdateMenus() {
  ipn::State st = State();
  ipn::PrefsView prefs = PrefsOrDefault();
  uiFields& u = ui();
  // The sections see the map only while Running and once the menu exists; the root menu is
  // refreshed in every state.
  if (st == ipn::State::Running && u.menu) {
    auto nm = NetMap();
    (void)u.rm.UpdateMap(nm.get(), prefs);
    u.dm.UpdateMaps(nm.get(), clock().Now());
  }
  if (u.menu) u.menu->Update(prefs);
}

}  // namespace orvane::ui
