#include "win/ui/menus/devices_menu.h"

#include <algorithm>
#include <optional>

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

bool byText(const std::shared_ptr<deviceMenu::device>& a, const std::shared_ptr<deviceMenu::device>& b) {
  return a->text < b->text;
}

// Makes the entries of `u`'s submenu show its listed devices, if they no
// longer do. Entries are made on first need and kept in the holding menu.
void fillUser(app& a, kivo::Menu& holder, const deviceMenu::clickAction& click, deviceMenu::user& u) {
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

void deviceMenu::UpdateMaps(const netmap::NetworkMap* nm, base::Time now) {
  kivo::CheckUiThread();
  // The same map again (the menus refresh right after a map arrives): the
  // model can only change when a listed offline peer passes the cut-off.
  if (nm && !readMap_.expired() && readMap_.lock().get() == nm && (!sameUntil_ || now < *sameUntil_)) {
    for (const auto& line : readLog_) line(*app_);
    return;
  }
  readMap_.reset();
  sameUntil_.reset();
  readLog_.clear();
  ++readSerial_;
  for (auto& [id, d] : devices) d->active = false;
  // Each user's list of this map is gathered in `next` and compared with
  // the last one at the end: an unchanged owner keeps its entries as they are.
  auto finish = [&] {
    for (auto& [id, u] : users) {
      const bool active = !u->next.empty();
      if (u->nextChanged || u->next != u->devices) {
        u->devices = u->next;
        u->listed = u->next;
        std::stable_sort(u->listed.begin(), u->listed.end(), byText);
        u->entriesStale = true;
      }
      u->next.clear();
      u->nextChanged = false;
      if (u->active != active) rowsStale_ = true;
      u->active = active;
    }
  };
  if (!mapListsDevices(nm)) {
    finish();
    return;
  }
  const base::Time cutoff = now.Add(-kOfflineDeviceCutoff);
  std::optional<base::Time> firstDrop;  // when the first listed offline peer passes the cut-off
  for (const auto& p : nm->Peers) {
    if (!isListedPeer(p ? &*p : nullptr, cutoff)) continue;
    const netmap::Node& peer = *p;
    if (!peer.IsOnline()) {
      const base::Time drop = peer.LastSeen->Add(kOfflineDeviceCutoff);
      if (!firstDrop || drop < *firstDrop) firstDrop = drop;
    }
    auto profile = nm->UserProfiles.find(peer.User);
    if (profile == nm->UserProfiles.end()) {
      readLog_.push_back([id = static_cast<int64_t>(peer.User)](app& a) {
        a.Logf("missing UserProfile for user ID %v", id);
      });
      readLog_.back()(*app_);
      continue;
    }
    auto u = getUser(profile->second);
    if (!u) {
      readLog_.push_back([login = profile->second.LoginName, err = u.error()](app& a) {
        a.Logf("skipping user %v: %v", login, err);
      });
      readLog_.back()(*app_);
      continue;
    }
    bool changed = false;
    std::shared_ptr<device> d = getDevice(*nm, peer, changed);
    if (d->owner != peer.User) {
      // Moved to another owner: the old owner's list changes by itself.
      d->owner = peer.User;
      changed = true;
    }
    user& owner = **u;
    owner.nextChanged = owner.nextChanged || changed;
    owner.next.push_back(std::move(d));
    owner.next.back()->active = true;
  }
  finish();
  readMap_ = nm->weak_from_this();
  sameUntil_ = firstDrop;
}

base::Result<std::shared_ptr<deviceMenu::user>> deviceMenu::getUser(const netmap::UserProfile& profile) {
  if (auto it = users.find(profile.ID); it != users.end()) {
    user& u = *it->second;
    // Brought up to date once per reading, at its first device.
    if (u.readSerial == readSerial_) return it->second;
    u.readSerial = readSerial_;
    if (u.name != profile.DisplayName) {
      u.name = profile.DisplayName;
      rowsStale_ = true;
    }
    if (u.login != profile.LoginName) {
      u.login = profile.LoginName;
      rowsStale_ = true;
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
                                    mi.SetVisible(self && !self->listed.empty());
                                  });
  if (!sub) return base::Fail(sub.error());
  if (base::Error err = actionHolder->Actions().Add((*sub)->Action())) return base::Fail(err);
  u->menu = *sub;
  u->name = profile.DisplayName;
  u->login = profile.LoginName;
  // The entries are made when the submenu is about to be shown.
  std::weak_ptr<kivo::Menu> holder = actionHolder;
  app* a = app_;
  clickAction onClick = click;
  u->menu->Menu()->AboutToShow().Attach([weak, holder, a, onClick] {
    auto self = weak.lock();
    auto h = holder.lock();
    if (self && h) fillUser(*a, *h, onClick, *self);
  });
  users[profile.ID] = u;
  rowsStale_ = true;
  return u;
}

std::shared_ptr<deviceMenu::device> deviceMenu::getDevice(const netmap::NetworkMap& nm, const netmap::Node& peer,
                                                          bool& changed) {
  const std::string_view name = deviceName(nm, peer);
  netip::Addr ip = peer.Addresses.empty() ? netip::Addr() : peer.Addresses.front().addr();
  auto [it, made] = devices.try_emplace(peer.ID);
  if (made) {
    it->second = std::make_shared<device>();
    changed = true;
  }
  device& d = *it->second;
  d.key = peer.Key;
  if (d.text != name) {
    d.text = name;
    changed = true;
  }
  if (made || d.ip != ip) {
    d.ip = ip;
    d.hasAddress = !isUnspecifiedAddr(ip);
    d.toolTip.clear();  // made when the entry is next refreshed
    changed = true;
  }
  if (d.hostName != peer.Hostinfo.Hostname) d.hostName = peer.Hostinfo.Hostname;
  return it->second;
}

std::vector<deviceMenu::row> deviceMenu::listing(std::string_view loginName) const {
  std::vector<row> rows;
  std::shared_ptr<user> own;
  std::vector<std::shared_ptr<user>> others;
  for (const auto& [id, u] : users) {
    if (u->login == loginName) {
      own = u;
    } else if (u->active) {
      others.push_back(u);
    }
  }
  std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
  if (own) rows.push_back(row{own, true});
  for (auto& u : others) rows.push_back(row{std::move(u), false});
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
}

}  // namespace orvane::ui
