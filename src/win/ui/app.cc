#include "win/ui/app.h"

#include "base/stdlog.h"
#include "version/version.h"
#include "win/ui/browser.h"

namespace orvane::ui {

using namespace std::chrono_literals;

namespace {

constexpr base::Duration kCacheRefreshLimit = 3s;

ipn::PrefsView makeDefaultPrefs() {
  ipn::Prefs p;
  p.ControlURL = "";
  p.RouteAll = true;
  p.AllowSingleHosts = true;
  p.CorpDNS = true;
  p.WantRunning = false;
  p.NetfilterMode = static_cast<ipn::NetfilterMode>(2);
  return ipn::PrefsView::Of(std::move(p));
}

}  // namespace

const ipn::PrefsView& defaultPrefs() {
  static const ipn::PrefsView* p = new ipn::PrefsView(makeDefaultPrefs());
  return *p;
}

app::app(std::string logID, base::Logf logfn, kivo::MainWindowPtr window, themedIcon ic, appDeps deps)
    : logid(std::move(logID)),
      logf(std::move(logfn)),
      mw(std::move(window)),
      icons(std::move(ic)),
      clock_(deps.clock ? deps.clock : &base::RealClock()),
      lc_(std::make_unique<client::LocalClient>()),
      stop_(base::Context::WithCancel(base::Context::Background())),
      updates_(updateCheckerHost{
          .logf = logf,
          .clock = clock_,
          .stop = &stop_.first,
          .goTask = [this](std::function<void()> fn) { goTask(std::move(fn)); },
          .window = mw.get(),
          .trayIcon = [this] { return getNI(); },
          .menuAllowed = [this] { return policies.updateMenuPolicy.Show(); },
      }) {
  lc_->Socket = deps.socketPath;
  lc_->clock = clock_;
}

app::~app() {
  stop_.second();
  tasks_.Wait();
}

base::Result<std::unique_ptr<app>> newApp(std::string logID, base::Logf logf, appDeps deps) {
  base::Log(logf, "creating mainWindow");
  auto mw = kivo::NewMainWindow("Orvane " + version::Short());
  if (!mw) {
    base::Log(logf, "failed creating main window: %v", mw.error());
    return base::Fail(mw.error());
  }
  (void)(*mw)->SetVisible(false);
  std::unique_ptr<app> a(new app(std::move(logID), std::move(logf), *mw, mustLoadIcons(), std::move(deps)));
  app* self = a.get();
  self->mw->SetHelpHandler([self]() -> bool {
    std::string url = self->helpURL.Load();
    if (url.empty()) return false;
    self->Logf("help: %v", url);
    bool notepad = self->PrefsOrDefault().NotepadURLs();
    self->goTask([self, url, notepad] { (void)browserOpen(self->logf, url, notepad); });
    return true;
  });
  self->mw->Closing().Once([] { kivo::Exit(0); });
  return a;
}

void app::loadPolicies() { policies = LoadPolicies(); }

int app::Run() {
  goTask([this] { updateLatestVersion(); });
  goTask([this] { watchBackendLoop(); });
  goTask([this] { runDeadlockTicker(); });
  return mw->Run();
}

void app::Dispose() {
  std::lock_guard lock(mu);
  finder.reset();
  if (findDeviceHolder) findDeviceHolder->Dispose();
  findDeviceHolder.reset();
  dm.Dispose();
  rm.Dispose();
  um.Dispose();
  if (ni) {
    if (base::Error err = ni->Dispose()) Logf("Failed to dispose tray icon: %v", err);
    ni.reset();
  }
  // The window object stays for posts from background tasks: once disposed
  // it drops them.
  mw->Dispose();
}

// ---- accessors -------------------------------------------------------------

ipn::State app::State() {
  std::lock_guard lock(mu);
  return lastCached.state;
}

ipn::PrefsView app::PrefsOrDefault() {
  std::lock_guard lock(mu);
  return lastCached.prefs.Valid() ? lastCached.prefs : defaultPrefs();
}

base::Result<ipn::PrefsView> app::Prefs() {
  {
    std::lock_guard lock(mu);
    if (lastCached.prefs.Valid()) return lastCached.prefs;
  }
  auto [ctx, cancel] = base::Context::WithTimeout(stopContext(), kCacheRefreshLimit, clock());
  auto fetched = lc_->GetPrefs(ctx);
  cancel();
  if (!fetched) {
    Logf("GetPrefs failed: %v, returning empty prefs", fetched.error());
    return base::Fail(fetched.error());
  }
  std::lock_guard lock(mu);
  if (lastCached.prefs.Valid()) return lastCached.prefs;  // the stream got there first
  lastCached.prefs = ipn::PrefsView::Of(std::move(*fetched));
  return lastCached.prefs;
}

std::shared_ptr<const netmap::NetworkMap> app::NetMap() {
  std::lock_guard lock(mu);
  return lastCached.netmap;
}

std::vector<netip::Prefix> app::LocalAddrs() {
  std::lock_guard lock(mu);
  return lastCached.netmap ? lastCached.netmap->Addresses : std::vector<netip::Prefix>{};
}

ipn::EngineStatus app::EngineStatus() {
  std::lock_guard lock(mu);
  return lastCached.engineStatus;
}

base::Time app::Expiry() {
  std::lock_guard lock(mu);
  return lastCached.netmap ? lastCached.netmap->Expiry : base::Time();
}

std::string app::AdminPageURL() {
  std::lock_guard lock(mu);
  return lastCached.prefs.Valid() ? lastCached.prefs.AdminPageURL() : "";
}

bool app::isConnectedAndNonAdmin() {
  std::lock_guard lock(mu);
  if (lastCached.state != ipn::State::Running || !lastCached.netmap || !lastCached.netmap->SelfNode) return false;
  return !lastCached.netmap->SelfIsAdmin();
}

std::string app::loginName() {
  ipn::PrefsView p = PrefsOrDefault();
  const auto& persist = p.Persist();
  return persist ? persist->LoginName : "";
}

kivo::NotifyIcon* app::getNI() {
  std::lock_guard lock(mu);
  return ni.get();
}

// ---- preference edits --------------------------------------------------------

base::Error app::UpdatePrefs(const prefsEdit& edit) {
  auto prefs = Prefs();
  if (!prefs) return prefs.error();
  ipn::MaskedPrefs mp;
  {
    std::lock_guard lock(mu);
    edit(*prefs, mp);
  }
  auto got = lc_->EditPrefs(stopContext(), mp);
  return got ? base::Error() : got.error();
}

void app::updatePrefsFromUIThread(prefsEdit edit) {
  goTask([this, edit = std::move(edit)] {
    if (base::Error err = UpdatePrefs(edit)) Logf("error updating prefs: %v", err);
  });
}

void app::cacheProfileStatus() {
  auto [ctx, cancel] = base::Context::WithTimeout(stopContext(), kCacheRefreshLimit, clock());
  auto status = lc_->ProfileStatus(ctx);
  cancel();
  if (!status) {
    Logf("localClient.ProfileStatus failed: %v", status.error());
    return;
  }
  std::lock_guard lock(mu);
  currentProfile = std::move(status->current);
  knownProfiles = std::move(status->all);
}

// ---- UI-thread posts ---------------------------------------------------------

void app::updateIconSoon() {
  mw->Synchronize([this] { uiUpdateIcon(); });
}

void app::updateMenusSoon() {
  mw->Synchronize([this] { uiUpdateMenus(); });
}

void app::updateNetmapMenusSoon() {
  mw->Synchronize([this] { uiNetmapChanged(); });
}

void app::uiUpdateMenus() {
  ipn::State st = State();
  ipn::PrefsView prefs = PrefsOrDefault();
  if (st == ipn::State::Running && menu) {
    auto nm = NetMap();
    (void)rm.UpdateMap(nm.get(), prefs);
    dm.UpdateMaps(nm.get(), clock().Now());
  }
  if (menu) menu->Update(prefs);
}

}  // namespace orvane::ui
