#include "win/ui/menus/devices_menu.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <queue>
#include <span>
#include <utility>

#include "kivo/ui_thread.h"
#include "win/ui/app.h"

namespace orvane::ui {

bool isUnspecifiedAddr(const netip::Addr& a) {
  if (!a.IsValid()) return true;
  const auto& b = a.bytes();
  return std::all_of(b.begin(), b.begin() + (a.Is4() ? 4 : 16), [](uint8_t x) { return x == 0; });
}

bool mapListsDevices(const netmap::NetworkMap* nm) {
  return nm && !nm->Addresses.empty() && !nm->UserProfiles.empty() && !nm->Peers.empty();
}

bool isListedPeer(const netmap::Node* peer, base::Time cutoff) {
  if (!peer || peer->Hostinfo.ShareeNode) return false;
  return peer->IsOnline() || (peer->LastSeen && !(*peer->LastSeen < cutoff));
}

std::string_view deviceName(const netmap::NetworkMap& nm, const netmap::Node& peer) {
  std::string_view name = peer.User == nm.User ? peer.ComputedNameWithHost : peer.ComputedName;
  return name.empty() ? std::string_view(peer.Hostinfo.Hostname) : name;
}

namespace {

// A reading the section lets go of may hold the last reference to its map,
// and freeing a map of thousands of peers takes milliseconds; below this
// many it is freed faster than a task starts.
constexpr size_t kPeersFreedInBackground = 2000;

bool byText(const std::shared_ptr<deviceMenu::device>& a, const std::shared_ptr<deviceMenu::device>& b) {
  return a->text < b->text;
}

// The device for `peer` in `index`, its fields brought up to date.
std::shared_ptr<deviceMenu::device> refreshDevice(deviceMenu::deviceIndex& index, const DeviceReading::Peer& peer) {
  const netmap::Node& node = *peer.node;
  auto [it, made] = index.try_emplace(node.ID);
  if (made) it->second = std::make_shared<deviceMenu::device>();
  deviceMenu::device& d = *it->second;
  // Not in the fingerprint: the map's walk need not read it.
  if (d.hostName != node.Hostinfo.Hostname) d.hostName = node.Hostinfo.Hostname;
  // An owner's list changed, most of its devices did not.
  if (!made && d.fingerprint == peer.fingerprint) return it->second;
  d.fingerprint = peer.fingerprint;
  netip::Addr ip = node.Addresses.empty() ? netip::Addr() : node.Addresses.front().addr();
  d.key = node.Key;
  if (d.text != peer.text) d.text = peer.text;
  if (made || d.ip != ip) {
    d.ip = ip;
    d.hasAddress = !isUnspecifiedAddr(ip);
    d.toolTip.clear();  // made when the entry is next refreshed
  }
  return it->second;
}

// `u`'s devices become `peers` (none: it lists nothing).
void setDevices(deviceMenu::deviceIndex& index, deviceMenu::user& u, std::span<const DeviceReading::Peer> peers) {
  for (const auto& d : u.devices) {
    if (d->owner == u.id) d->active = false;
  }
  std::vector<std::shared_ptr<deviceMenu::device>> next;
  next.reserve(peers.size());
  for (const DeviceReading::Peer& p : peers) {
    std::shared_ptr<deviceMenu::device> d = refreshDevice(index, p);
    d->owner = p.node->User;
    d->active = true;
    next.push_back(std::move(d));
  }
  u.devices = next;
  u.listed = std::move(next);
  std::stable_sort(u.listed.begin(), u.listed.end(), byText);
  u.entriesStale = true;
  u.devicesStale = false;
}

// Makes `u`'s devices from its part of the reading, if they no longer show it.
void makeDevices(deviceMenu::deviceIndex& index, deviceMenu::user& u) {
  if (u.devicesStale) setDevices(index, u, u.peers);
}

// Makes the entries of `u`'s submenu show its listed devices, if they no
// longer do. Entries are made on first need and kept in the holding menu.
void fillUser(app& a, kivo::Menu& holder, const deviceMenu::clickAction& click, deviceMenu::deviceIndex& index,
              deviceMenu::user& u) {
  makeDevices(index, u);
  if (!u.entriesStale) return;
  u.entriesStale = false;
  (void)u.menu->ClearChildren();
  for (const auto& d : u.listed) {
    if (!d->item) {
      std::weak_ptr<deviceMenu::device> weak = d;
      menuItemPtr item = a.newActionItem(d->text, d->text, {actionFunc{[weak, click] {
                                           kivo::CheckUiThread();
                                           auto self = weak.lock();
                                           if (!self || !click) return;
                                           // Copies: the click may change the menu.
                                           std::string title = self->item->Text(), address = self->item->ToolTip();
                                           click(title, address);
                                         }}});
      if (base::Error err = holder.Actions().Add(item->Action())) {
        a.Logf("skipping device %v: %v", d->hostName, err);
        continue;
      }
      d->item = std::move(item);
    }
    menuItem& item = *d->item;
    if (d->toolTip.empty()) d->toolTip = d->hasAddress ? d->ip.String() : "(no address)";
    if (item.ToolTip() != d->toolTip) item.SetToolTip(d->toolTip);
    if (item.Enabled() != d->hasAddress) item.SetEnabled(d->hasAddress);
    if (item.Text() != d->text) item.SetText(d->text);
    (void)u.menu->AddChild(d->item);
  }
}

}  // namespace

base::Result<deviceMenu> app::newDeviceMenu(menuItemPtr submenu, deviceMenu::clickAction click) {
  auto holder = kivo::NewHoldingMenu();
  if (!holder) return base::Fail(holder.error());
  return deviceMenu(*this, std::move(submenu), std::move(click), std::move(*holder));
}

void deviceMenu::TakeReading(std::shared_ptr<const DeviceReading> reading) {
  kivo::CheckUiThread();
  pending_ = std::move(reading);
}

void deviceMenu::UpdateMaps(const netmap::NetworkMap* nm, base::Time now) {
  kivo::CheckUiThread();
  std::shared_ptr<const DeviceReading> reading = std::move(pending_);
  // The same map again (the menus refresh right after a map arrives): the
  // model can only change when a listed offline peer passes the cut-off.
  if (nm && !readMap_.expired() && readMap_.lock().get() == nm && (!sameUntil_ || now < *sameUntil_)) {
    for (const auto& line : readLog_) line(*app_);
    return;
  }
  if (reading && reading->Fits(nm, now)) {
    apply(std::move(reading));
  } else {
    apply(std::make_shared<const DeviceReading>(ReadDevices(nm, now)));
  }
}

void deviceMenu::apply(std::shared_ptr<const DeviceReading> reading) {
  const DeviceReading& r = *reading;
  // A new map with the listing applied last (every owner of it applied):
  // the owners' views move to the new reading, which logs what the last
  // one logged. The UI thread then does one step per listed owner, not the
  // lookups and comparisons.
  if (r.keep && applied_ && r.fingerprint == applied_->fingerprint && r.owners.size() == activeUsers_.size() &&
      applied_->owners.size() == activeUsers_.size()) {
    for (size_t i = 0; i < r.owners.size(); ++i) activeUsers_[i]->peers = r.PeersOf(r.owners[i]);
    for (const auto& line : readLog_) line(*app_);
    readMap_.reset();
    sameUntil_.reset();
    if (r.listsDevices) {
      readMap_ = r.keep;
      sameUntil_ = r.until;
    }
    release(std::exchange(applied_, std::move(reading)));
    return;
  }
  readMap_.reset();
  sameUntil_.reset();
  readLog_.clear();
  ++readSerial_;
  auto log = [this](std::function<void(app&)> line) {
    readLog_.push_back(std::move(line));
    readLog_.back()(*app_);
  };
  // The lines come in the order of the peers they are about, as a walk over
  // the map would log them: the orphans' and, for an owner whose submenu
  // cannot be made, one per skipped peer.
  struct skipped {
    size_t index;
    std::string login;
    base::Error err;
    bool operator>(const skipped& o) const { return index > o.index; }
  };
  std::priority_queue<skipped, std::vector<skipped>, std::greater<>> skips;
  size_t orphan = 0;
  std::vector<std::shared_ptr<user>> active;
  active.reserve(r.owners.size());
  auto logUpTo = [&](size_t index) {
    for (;;) {
      const bool haveOrphan = orphan < r.orphans.size() && r.orphans[orphan].index < index;
      const bool haveSkip = !skips.empty() && skips.top().index < index;
      if (haveOrphan && (!haveSkip || r.orphans[orphan].index < skips.top().index)) {
        log([id = static_cast<int64_t>(r.orphans[orphan].user)](app& a) {
          a.Logf("missing UserProfile for user ID %v", id);
        });
        ++orphan;
      } else if (haveSkip) {
        log([login = skips.top().login, err = skips.top().err](app& a) { a.Logf("skipping user %v: %v", login, err); });
        skips.pop();
      } else {
        return;
      }
    }
  };
  for (const DeviceReading::Owner& o : r.owners) {
    const std::span<const DeviceReading::Peer> peers = r.PeersOf(o);
    logUpTo(peers.front().index);
    auto u = getUser(o);
    if (!u) {
      for (const DeviceReading::Peer& p : peers) skips.push(skipped{p.index, o.profile->LoginName, u.error()});
      logUpTo(peers.front().index + 1);
      continue;
    }
    user& owner = **u;
    // Its devices are made when its submenu is next shown.
    if (owner.fingerprint != o.fingerprint || owner.listedCount != peers.size()) {
      owner.fingerprint = o.fingerprint;
      owner.devicesStale = owner.entriesStale = true;
    }
    owner.peers = peers;
    owner.listedCount = peers.size();
    if (!owner.active) rowsStale_ = sortedStale_ = true;
    owner.active = true;
    active.push_back(*u);
  }
  logUpTo(static_cast<size_t>(-1));
  // The users listed before but not in this reading list nothing now.
  for (const auto& u : activeUsers_) {
    if (u->readSerial == readSerial_) continue;
    setDevices(*devices_, *u, {});
    u->peers = {};
    u->listedCount = 0;
    u->fingerprint = 0;
    u->active = false;
    rowsStale_ = sortedStale_ = true;
  }
  activeUsers_ = std::move(active);
  if (!r.keep) {
    // A map nobody shares may be gone after this call: its devices are
    // made now rather than when their submenus open.
    for (const auto& u : activeUsers_) {
      makeDevices(*devices_, *u);
      u->peers = {};
    }
    release(std::move(applied_));
    return;
  }
  release(std::exchange(applied_, std::move(reading)));
  if (!r.listsDevices) return;
  readMap_ = r.keep;
  sameUntil_ = r.until;
}

base::Result<std::shared_ptr<deviceMenu::user>> deviceMenu::getUser(const DeviceReading::Owner& o) {
  const netmap::UserProfile& profile = *o.profile;
  // By the ID the reading holds: the profile itself is read only when its
  // fingerprint changed.
  if (auto it = users.find(o.id); it != users.end()) {
    user& u = *it->second;
    // Brought up to date once per reading; the names are compared only
    // when their fingerprint changed.
    if (u.readSerial == readSerial_) return it->second;
    u.readSerial = readSerial_;
    if (u.profileFingerprint == o.profileFingerprint) return it->second;
    u.profileFingerprint = o.profileFingerprint;
    if (u.name != profile.DisplayName) {
      u.name = profile.DisplayName;
      rowsStale_ = sortedStale_ = true;
    }
    if (u.login != profile.LoginName) {
      u.login = profile.LoginName;
      rowsStale_ = sortedStale_ = true;
    }
    return it->second;
  }
  auto u = std::make_shared<user>();
  u->readSerial = readSerial_;
  std::weak_ptr<user> weak = u;
  // Visible exactly when it has devices to list (its entries are made only
  // when it is shown).
  auto sub = app_->newSubmenuItem(std::to_string(static_cast<int64_t>(profile.ID)), profile.DisplayName,
                                  [weak](menuItem& mi, const ipn::PrefsView&) {
                                    auto self = weak.lock();
                                    mi.SetVisible(self && self->listedCount > 0);
                                  });
  if (!sub) return base::Fail(sub.error());
  if (base::Error err = actionHolder->Actions().Add((*sub)->Action())) return base::Fail(err);
  u->menu = *sub;
  u->id = profile.ID;
  u->profileFingerprint = o.profileFingerprint;
  u->name = profile.DisplayName;
  u->login = profile.LoginName;
  // The entries are made when the submenu is about to be shown.
  std::weak_ptr<kivo::Menu> holder = actionHolder;
  std::weak_ptr<deviceIndex> index = devices_;
  app* a = app_;
  clickAction onClick = click;
  u->menu->Menu()->AboutToShow().Attach([weak, holder, index, a, onClick] {
    auto self = weak.lock();
    auto h = holder.lock();
    auto i = index.lock();
    if (self && h && i) fillUser(*a, *h, onClick, *i, *self);
  });
  users[o.id] = u;
  rowsStale_ = sortedStale_ = true;
  return u;
}

void deviceMenu::release(std::shared_ptr<const DeviceReading> reading) {
  // Only the last holder of the reading and of its map frees the map (a
  // holder elsewhere letting go meanwhile leaves it to this thread); a
  // reading is read-only, so any thread may.
  if (!reading || reading->peers.size() < kPeersFreedInBackground || reading.use_count() > 1 ||
      reading->keep.use_count() > 1) {
    return;
  }
  app_->goTask([reading = std::move(reading)]() mutable { reading.reset(); });
}

const std::vector<std::shared_ptr<deviceMenu::user>>& deviceMenu::activeByName() const {
  if (!sortedStale_) return sorted_;
  sorted_.clear();
  for (const auto& [id, u] : users) {
    if (u->active) sorted_.push_back(u);
  }
  // By name, then by user ID (the users are kept in no order).
  std::sort(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) {
    const int c = a->name.compare(b->name);
    return c != 0 ? c < 0 : a->id < b->id;
  });
  sortedStale_ = false;
  return sorted_;
}

std::vector<deviceMenu::row> deviceMenu::listing(std::string_view loginName) const {
  std::vector<row> rows;
  std::shared_ptr<user> own;
  for (const auto& [id, u] : users) {
    // Two users with one login name do not happen; the last by ID wins.
    if (u->login == loginName && (!own || own->id < u->id)) own = u;
  }
  const auto& sorted = activeByName();
  rows.reserve(sorted.size() + 1);
  if (own) rows.push_back(row{own, true});
  for (const auto& u : sorted) {
    if (u->login != loginName) rows.push_back(row{u, false});
  }
  return rows;
}

bool deviceMenu::UpdateUI(std::string_view loginName) {
  kivo::CheckUiThread();
  std::vector<row> rows = listing(loginName);
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  for (const row& r : rows) texts.push_back(r.own ? "My Devices" : r.owner->name);
  const bool sameRows =
      !rowsStale_ && rows.size() == shownRows_.size() && texts == shownTexts_ &&
      std::equal(rows.begin(), rows.end(), shownRows_.begin(),
                 [](const row& a, const row& b) { return a.owner == b.owner && a.own == b.own; });
  if (sameRows && hasChildren() == !rows.empty()) return hasChildren();
  (void)menu->ClearChildren();
  for (size_t i = 0; i < rows.size(); ++i) {
    menuItem& sub = *rows[i].owner->menu;
    if (sub.Text() != texts[i]) sub.SetText(texts[i]);
    (void)menu->AddChild(rows[i].owner->menu);
    if (rows[i].own) (void)menu->AddChild(app_->newSeparator());
  }
  shownRows_ = std::move(rows);
  shownTexts_ = std::move(texts);
  rowsStale_ = false;
  return hasChildren();
}

void deviceMenu::menuOpening() { UpdateUI(app_->loginName()); }

void deviceMenu::netmapChanged(const netmap::NetworkMap* nm) { UpdateMaps(nm, app_->clock().Now()); }

void deviceMenu::Dispose() {
  if (actionHolder) actionHolder->Dispose();
  actionHolder.reset();
  shownRows_.clear();
  sorted_.clear();
  sortedStale_ = true;
  activeUsers_.clear();
  pending_.reset();
  // The users' views into the reading go with it.
  for (const auto& [id, u] : users) {
    u->peers = {};
    u->devicesStale = false;
  }
  applied_.reset();
}

}  // namespace orvane::ui
