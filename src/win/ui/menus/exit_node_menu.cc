#include "win/ui/menus/exit_node_menu.h"

#include <algorithm>

#include "kivo/msgbox.h"
#include "version/version.h"
#include "win/ui/menus/fingerprint.h"
#include "win/ui/app.h"

namespace orvane::ui {

namespace {

constexpr std::string_view kHelpSite = "https://orvane.com";
constexpr std::string_view kRunExitNodeTitle = "Run exit node?";
constexpr std::string_view kRunExitNodeText =
    "Are you sure you want to run an exit node?\r\n\r\nRunning an exit node means other devices in your orvnet can "
    "send all their traffic through this computer's IP address.\r\n\r\nNote: exit nodes running on Windows are not "
    "yet optimized; see Help for details.";
constexpr uint32_t kRunExitNodeStyle = kivo::kMsgBoxHelp | kivo::kMsgBoxYesNo;  // 0x4004

// Chooses an exit node (empty: none).
prefsEdit chooseExitNode(netmap::StableNodeID id) {
  return [id = std::move(id)](const ipn::PrefsView&, ipn::MaskedPrefs& mp) {
    mp.Prefs.ExitNodeID = id;
    mp.Prefs.ExitNodeIP = netip::Addr();
    mp.ExitNodeIDSet = true;
    mp.ExitNodeIPSet = true;
  };
}

// Advertises (or stops advertising) the default routes, keeping every other route.
prefsEdit advertiseExitNode(bool on) {
  return [on](const ipn::PrefsView& p, ipn::MaskedPrefs& mp) {
    mp.Prefs.AdvertiseRoutes = p.Valid() ? p.AdvertiseRoutes() : std::vector<netip::Prefix>{};
    mp.Prefs.SetAdvertiseExitNode(on);
    mp.AdvertiseRoutesSet = true;
  };
}

}  // namespace

ExitNodeReader::ExitNodeReader(const netmap::NetworkMap* nm, netmap::StableNodeID chosen) {
  r_.map = nm;
  r_.chosen = std::move(chosen);
}

void ExitNodeReader::Add(const std::optional<netmap::Node>& p) {
  if (!p) return;
  const bool isExit = p->IsExitNode();
  const bool isChosen = !r_.chosen.empty() && p->StableID == r_.chosen;
  if (!isExit && !isChosen) return;
  r_.found.push_back(ExitNodeReading::Found{p->StableID, p->User == r_.map->User ? p->ComputedNameWithHost : p->ComputedName,
                                            isChosen && !isExit, isChosen});
}

ExitNodeReading ExitNodeReader::Finish() && {
  Fingerprint f;
  f.Add(r_.chosen);
  f.Add(static_cast<uint64_t>(r_.found.size()));
  for (const ExitNodeReading::Found& found : r_.found) {
    f.Add(found.id);
    f.Add(found.name);
    f.Add(uint64_t{found.offline} | uint64_t{found.selected} << 1);
  }
  r_.fingerprint = f.Value();
  return std::move(r_);
}

ExitNodeReading ReadExitNodes(const netmap::NetworkMap* nm, netmap::StableNodeID chosen) {
  ExitNodeReader reader(nm, std::move(chosen));
  if (reader.WantsPeers()) {
    for (const auto& p : nm->Peers) reader.Add(p);
  }
  return std::move(reader).Finish();
}

routerMenu app::newRouterMenu(menuItemPtr submenu, prefsUpdater update) {
  routerMenu rm(*this, std::move(submenu), std::move(update));
  rm.build();
  return rm;
}

void routerMenu::build() {
  app* a = app_;
  exitNodesLabel = a->newActionItem("(Exit node label)", "Exit node");
  exitNodesLabel->SetEnabled(false);
  noRouterItem = a->newActionItem("NoRouter", "No exit node available",
                                  {updateFunc{[](menuItem& mi, const ipn::PrefsView&) { mi.SetEnabled(false); }}});
  noRouterItem->SetEnabled(false);
  prefsUpdater update = updatePrefs;
  noneItem = a->newRadioItem("None", "None", {actionFunc{[update] { update(chooseExitNode("")); }}});
  sep = a->newSeparator();
  preferencesLabel = a->newActionItem("(Preferences label)", "Preferences");
  preferencesLabel->SetEnabled(false);
  allowLANAccess = a->newCheckedItem(
      "lan access", "Allow local network access",
      {booleanPref{[](const ipn::PrefsView& p) { return p.Valid() && p.ExitNodeAllowLANAccess(); },
                   [](ipn::MaskedPrefs& mp, bool v) {
                     mp.Prefs.ExitNodeAllowLANAccess = v;
                     mp.ExitNodeAllowLANAccessSet = true;
                   }}});
  beExitNode = a->newCheckedItem("be exit node", "Run exit node...",
                                 {actionFunc{[a] { a->ui().rm.toggleExitNode(); }}});
  beExitNode->SetVisible(a->policies().runExitNodePolicy.Show());
  for (const auto& item : {exitNodesLabel, noRouterItem, noneItem, sep, preferencesLabel, allowLANAccess, beExitNode}) {
    (void)menu->AddChild(item);
  }
}

std::shared_ptr<routerMenu::router> routerMenu::routerFor(std::string_view id) {
  auto it = routers.find(id);
  if (it == routers.end()) it = routers.emplace(netmap::StableNodeID(id), nullptr).first;
  auto& r = it->second;
  if (!r) {
    r = std::make_shared<router>();
    r->ID = id;
  }
  return r;
}

bool routerMenu::UpdateMap(const netmap::NetworkMap* nm, const ipn::PrefsView& prefs) {
  // Only the routers made active last time can be active now.
  for (const auto& r : activeRouters_) r->active = false;
  activeRouters_.clear();
  const netmap::StableNodeID chosen = prefs.Valid() ? prefs.ExitNodeID() : "";
  if (chosen.empty()) {
    noneItem->SetChecked(true);
    selectedRouter.clear();
  }
  allowLANAccess->SetChecked(prefs.Valid() && prefs.ExitNodeAllowLANAccess());
  setCheckedAndEllipsis(*beExitNode, prefs.AdvertisesExitNode());
  if (!nm) return false;

  std::shared_ptr<router> chosenRouter;
  if (!chosen.empty()) {
    // Holds for a chosen node that is not in the map.
    chosenRouter = routerFor(chosen);
    chosenRouter->name = "unknown device";
    chosenRouter->selected = true;
    chosenRouter->offline = true;
    chosenRouter->active = true;
    activeRouters_.push_back(chosenRouter);
  }
  // The same map with the same choice (the menus refresh right after a map
  // arrives) finds the same routers: the last walk's findings are applied
  // again instead of walking every peer.
  const bool sameMap = !walkedMap_.expired() && walkedMap_.lock().get() == nm;
  std::shared_ptr<const ExitNodeReading> pending = std::move(pending_);
  const bool pendingFits = pending && pending->map == nm && pending->chosen == chosen;
  if (sameMap && walkedChosen_ != chosen && !pendingFits && walkedFinds(chosen)) {
    // Another choice on the same map (an exit node picked in the menu): the
    // exit nodes are those of the last walk, and the chosen one is among
    // them, so the findings are worked out again without a walk.
    std::erase_if(walked_, [&](const walkedRouter& w) { return !w.isExit && w.r->ID != chosen; });
    walkedFingerprint_.reset();
    for (walkedRouter& w : walked_) {
      w.selected = !chosen.empty() && w.r->ID == chosen;
      w.offline = w.selected && !w.isExit;
    }
    walkedChosen_ = chosen;
  } else if (pendingFits && pending->fingerprint == walkedFingerprint_ && walkedRoutersHeld()) {
    // A new map whose reading found what the last one found (the usual
    // case): the findings stand, without touching the map's strings.
    walkedMap_ = nm->weak_from_this();
    walkedChosen_ = chosen;
  } else if (!sameMap || walkedChosen_ != chosen) {
    // A reading made off the UI thread for this map and choice, else a walk here.
    ExitNodeReading walked;
    if (!pendingFits) walked = ReadExitNodes(nm, chosen);
    const ExitNodeReading& reading = walked.map ? walked : *pending;
    walkedFingerprint_ = reading.fingerprint;
    // Mostly the same routers as the last map's, in the same order: their
    // names are kept where they match rather than copied again.
    walked_.resize(reading.found.size());
    for (size_t i = 0; i < walked_.size(); ++i) {
      const ExitNodeReading::Found& f = reading.found[i];
      walkedRouter& w = walked_[i];
      w.r = routerFor(f.id);
      if (w.name != f.name) w.name.assign(f.name);
      w.offline = f.offline;
      w.selected = f.selected;
      // Found lists the exit nodes and the chosen node: one that is chosen
      // and offline offers no default routes.
      w.isExit = !f.offline;
    }
    walkedMap_ = nm->weak_from_this();
    walkedChosen_ = chosen;
  }
  for (const walkedRouter& w : walked_) {
    if (w.r->name != w.name) w.r->name = w.name;
    w.r->offline = w.offline;
    w.r->selected = w.selected;
    w.r->active = true;
    activeRouters_.push_back(w.r);
    if (w.selected) selectedRouter = w.name;
  }
  return chosenRouter ? chosenRouter->offline : false;
}

bool routerMenu::walkedRoutersHeld() const {
  return std::all_of(walked_.begin(), walked_.end(), [&](const walkedRouter& w) {
    auto it = routers.find(w.r->ID);
    return it != routers.end() && it->second == w.r;
  });
}

bool routerMenu::walkedFinds(const netmap::StableNodeID& chosen) const {
  return chosen.empty() ||
         std::any_of(walked_.begin(), walked_.end(), [&](const walkedRouter& w) { return w.r->ID == chosen; });
}

bool routerMenu::UpdateUI() {
  selectedRouter.clear();
  // The listing this opening shows, in order: compared with the last one so
  // that an unchanged network keeps its entries instead of remaking them.
  std::vector<std::shared_ptr<router>> listed;
  std::vector<std::string> texts;
  for (auto& [id, r] : routers) {
    if (r->active) listed.push_back(r);
  }
  std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
    if (a->offline != b->offline) return a->offline;
    return a->name < b->name;
  });
  texts.reserve(listed.size());
  for (const auto& r : listed) texts.push_back(r->offline ? r->name + " (offline)" : r->name);
  menuItemPtr toCheck;
  for (const auto& r : listed) {
    if (r->selected) selectedRouter = r->name;
  }
  const bool same = listed == shownRouters_ && texts == shownTexts_ && volatileMenuItems.size() == listed.size();
  if (!same) {
    for (const auto& item : volatileMenuItems) (void)menu->RemoveChild(item);
    volatileMenuItems.clear();
    prefsUpdater update = updatePrefs;
    for (size_t i = 0; i < listed.size(); ++i) {
      router& r = *listed[i];
      r.item = app_->newRadioItem(r.name, texts[i], {actionFunc{[update, id = r.ID] { update(chooseExitNode(id)); }}});
      volatileMenuItems.push_back(r.item);
    }
    shownRouters_ = listed;
    shownTexts_ = texts;
  }
  for (const auto& r : listed) {
    if (r->selected) toCheck = r->item;
  }
  if (listed.empty()) {
    exitNodesLabel->SetVisible(false);
    noneItem->SetVisible(false);
    noRouterItem->SetVisible(true);
    return false;
  }
  noRouterItem->SetVisible(false);
  exitNodesLabel->SetVisible(true);
  noneItem->SetVisible(true);
  if (!same) {
    int at = menu->ChildIndex(noneItem) + 1;
    for (const auto& item : volatileMenuItems) (void)menu->InsertChild(at++, item);
  } else {
    // Kept entries start this opening as new ones would: unchecked, but for
    // the chosen one (a click may have checked another meanwhile).
    for (const auto& item : volatileMenuItems) {
      if (item != toCheck && item->Checked()) item->SetChecked(false);
    }
  }
  (toCheck ? toCheck : noneItem)->SetChecked(true);
  return true;
}

void routerMenu::toggleExitNode() {
  app* a = app_;
  a->Logf("toggleExitNode...");
  if (a->PrefsOrDefault().AdvertisesExitNode()) {
    a->Logf("toggleExitNode... on => off");
    updateExitNodePref(false);
    return;
  }
  a->Logf("toggleExitNode... off => confirm");
  // The click already flipped the check mark; it shows the answer once given.
  setCheckedAndEllipsis(*beExitNode, false);
  a->goTask([a] {
    a->SetHelpURL(base::Sprintf("%s%s?v=%s", kHelpSite, kRunExitNodeHelpPath, version::Short()));
    int answer = kivo::MsgBox(a->mainWindow(), kRunExitNodeTitle, kRunExitNodeText, kRunExitNodeStyle);
    switch (answer) {
      case kivo::kButtonYes:
        a->Logf("exit node confirmed");
        if (kivo::MainWindow* mw = a->mainWindow()) {
          mw->Synchronize([a] {
            routerMenu& rm = a->ui().rm;
            if (rm.beExitNode) setCheckedAndEllipsis(*rm.beExitNode, true);
          });
        }
        (void)a->UpdatePrefs(advertiseExitNode(true));
        break;
      case kivo::kButtonNo:
        a->Logf("exit mode declined");
        break;
      default:
        a->Logf("[unexpected] weird answer %v", answer);
    }
    a->SetHelpURL("");
  });
}

void routerMenu::updateExitNodePref(bool on) {
  setCheckedAndEllipsis(*beExitNode, on);
  // A failure is not shown; the next map refresh sets the mark from the preferences.
  (void)app_->UpdatePrefs(advertiseExitNode(on));
}

void routerMenu::menuOpening() { UpdateUI(); }

void routerMenu::netmapChanged(const netmap::NetworkMap* nm) { offline_ = UpdateMap(nm, app_->PrefsOrDefault()); }

void routerMenu::Dispose() {
  if (menu) (void)menu->ClearChildren();
  volatileMenuItems.clear();
  shownRouters_.clear();
  shownTexts_.clear();
  walked_.clear();
  walkedFingerprint_.reset();
  activeRouters_.clear();
  walkedMap_.reset();
  pending_.reset();
  routers.clear();
  noneItem.reset();
  exitNodesLabel.reset();
  preferencesLabel.reset();
  sep.reset();
  noRouterItem.reset();
  allowLANAccess.reset();
  beExitNode.reset();
  selectedRouter.clear();
}

}  // namespace orvane::ui
