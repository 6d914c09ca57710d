/*
 * Builds the devices section from network maps in two passes. UpdateMaps marks every known user
 * and device inactive, then reactivates and refreshes those the map lists, creating their entries
 * on first sight through getUser and getDevice. UpdateUI then rebuilds the visible submenu from
 * the active part of the model. Entries are created once and parked in the holding menu, so later
 * passes only clear and re-add them. A device's fields, and its item's text and tool tip, are read
 * and written under that device's mutex, including by the click handler.
 */
#include "win/ui/devices_menu.h"

#include <algorithm>

#include "win/ui/app.h"

namespace orvane::ui {

bool isUnspecifiedAddr(const netip::Addr& a) {
  if (!a.IsValid()) return true;
  const auto& b = a.bytes();
  return std::all_of(b.begin(), b.begin() + (a.Is4() ? 4 : 16), [](uint8_t x) { return x == 0; });
}

// All three collections must be non-empty, so a map with peers but no user profiles lists nothing.
bool mapListsDevices(const netmap::NetworkMap* nm) {
  return nm && !nm->Addresses.empty() && !nm->UserProfiles.empty() && !nm->Peers.empty();
}

// A peer last seen exactly at the cutoff is kept, because the test is "not before" rather than
// "after". An offline peer with no LastSeen is dropped.
bool isListedPeer(const netmap::Node* peer, base::Time cutoff) {
  if (!peer || peer->Hostinfo.ShareeNode) return false;
  return peer->IsOnline() || (peer->LastSeen && !(*peer->LastSeen < cutoff));
}

// The returned view points into the strings of peer, so it must not outlive peer; getDevice copies
// it at once.
std::string_view deviceName(const netmap::NetworkMap& nm, const netmap::Node& peer) {
  std::string_view name = peer.User == nm.User ? peer.ComputedNameWithHost : peer.ComputedName;
  return name.empty() ? std::string_view(peer.Hostinfo.Hostname) : name;
}

base::Result<deviceMenu> app::newDeviceMenu(menuItemPtr submenu, deviceMenu::clickAction click) {
  auto holder = kivo::NewMenu();
  if (!holder) return base::Fail(holder.error());
  return deviceMenu(*this, std::move(submenu), std::move(click), std::move(*holder));
}

// Because everything is deactivated first, a peer missing from nm stays in users and devices but
// is skipped by UpdateUI and refreshUser. Each user's device list is rebuilt from scratch on every
// call.
void deviceMenu::UpdateMaps(const netmap::NetworkMap* nm, base::Time now) {
  for (auto& [id, u] : users) {
    u->active = false;
    u->devices.clear();
  }
  for (auto& [id, d] : devices) {
    std::lock_guard lock(d->mu);
    d->active = false;
  }
  // Without a usable map the whole model stays inactive, which empties the section on the next
  // UpdateUI.
  if (!mapListsDevices(nm)) return;
  // For example, with now at noon on one day, the cutoff falls at noon four days earlier, 96 hours
  // back.
  const base::Time cutoff = now.Add(-kOfflineDeviceCutoff);
  for (const auto& p : nm->Peers) {
    // Null entries in Peers are passed on as null, so isListedPeer rejects them.
    if (!isListedPeer(p ? &*p : nullptr, cutoff)) continue;
    const netmap::Node& peer = *p;
    auto profile = nm->UserProfiles.find(peer.User);
    // A peer whose user has no profile is logged and dropped for this pass only; the rest of the
    // map is still processed.
    if (profile == nm->UserProfiles.end()) {
      app_->Logf("missing UserProfile for user ID %v", static_cast<int64_t>(peer.User));
      continue;
    }
    auto u = getUser(profile->second);
    if (!u) {
      app_->Logf("skipping user %v: %v", profile->second.LoginName, u.error());
      continue;
    }
    // The user is marked active only after one of its devices succeeds, so a user whose devices
    // all fail stays inactive.
    auto d = getDevice(*nm, peer);
    if (!d) {
      app_->Logf("skipping device %v: %v", peer.Hostinfo.Hostname, d.error());
      continue;
    }
    (*u)->devices.push_back(*d);
    {
      // active is set under the device's lock because UpdateUI and refreshUser read it under the
      // same lock.
      std::lock_guard lock((*d)->mu);
      (*d)->active = true;
    }
    (*u)->active = true;
  }
}

// A known user only has its names refreshed in place. A new user gets a submenu keyed by its
// numeric ID, whose visibility callback hides it while it has no items. That submenu's action is
// parked in the holding menu before the user is recorded, so a failure records nothing.
base::Result<std::shared_ptr<deviceMenu::user>> deviceMenu::getUser(const netmap::UserProfile& profile) {
  if (auto it = users.find(profile.ID); it != users.end()) {
    it->second->name = profile.DisplayName;
    it->second->login = profile.LoginName;
    return it->second;
  }
  auto sub = app_->newSubmenuItem(std::to_string(static_cast<int64_t>(profile.ID)), profile.DisplayName,
                                  [](menuItem& mi, const ipn::PrefsView&) { mi.SetVisible(!mi.items().empty()); });
  if (!sub) return base::Fail(sub.error());
  if (base::Error err = actionHolder->Actions().Add((*sub)->Action())) return base::Fail(err);
  auto u = std::make_shared<user>();
  u->menu = *sub;
  u->name = profile.DisplayName;
  u->login = profile.LoginName;
  users[profile.ID] = u;
  return u;
}

// The name is copied first, because deviceName returns a view into peer. The peer's first address
// is shown, or an invalid address when it has none. A known device is updated in place under its
// lock.
base::Result<std::shared_ptr<deviceMenu::device>> deviceMenu::getDevice(const netmap::NetworkMap& nm,
                                                                        const netmap::Node& peer) {
  std::string name(deviceName(nm, peer));
  netip::Addr ip = peer.Addresses.empty() ? netip::Addr() : peer.Addresses.front().addr();
  if (auto it = devices.find(peer.ID); it != devices.end()) {
    std::lock_guard lock(it->second->mu);
    it->second->key = peer.Key;
    it->second->text = name;
    it->second->ip = ip;
    return it->second;
  }
  auto d = std::make_shared<device>();
  d->key = peer.Key;
  d->text = name;
  d->ip = ip;
  // The handler holds only a weak pointer, so it does nothing once the device is gone. It copies
  // the text and tool tip under the lock and calls onClick after releasing it.
  std::weak_ptr<device> weak = d;
  // The handler captures its own copy of click, so later assignments to the member do not reach
  // entries already made.
  clickAction onClick = click;
  d->item = app_->newActionItem(name, name, {actionFunc{[weak, onClick] {
                                  auto self = weak.lock();
                                  if (!self || !onClick) return;
                                  std::string title, address;
                                  {
                                    std::lock_guard lock(self->mu);
                                    title = self->item->Text();
                                    address = self->item->ToolTip();
                                  }
                                  onClick(title, address);
                                }}});
  // The device is recorded only after its action is parked, so a failure here leads to a fresh
  // attempt on the next pass.
  if (base::Error err = actionHolder->Actions().Add(d->item->Action())) return base::Fail(err);
  devices[peer.ID] = d;
  return d;
}

// All of the user's device locks are held together while sorting and adding, so no text or active
// flag changes mid-sort. Sorting is by displayed text; names that are equal keep the order
// UpdateMaps gave them.
void deviceMenu::refreshUser(user& u, bool own) {
  (void)u.menu->ClearChildren();
  u.menu->SetText(own ? "My Devices" : u.name);
  std::vector<std::unique_lock<std::mutex>> locks;
  locks.reserve(u.devices.size());
  for (auto& d : u.devices) locks.emplace_back(d->mu);
  std::vector<std::shared_ptr<device>> sorted = u.devices;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->text < b->text; });
  for (auto& d : sorted) {
    if (d->active) (void)u.menu->AddChild(d->item);
  }
}

// The first pass puts each active device's address into its tool tip. An entry is enabled only
// when it has a usable address; an invalid or all-zero address gives "(no address)" and a disabled
// entry.
bool deviceMenu::UpdateUI(std::string_view loginName) {
  (void)menu->ClearChildren();
  for (auto& [id, d] : devices) {
    std::lock_guard lock(d->mu);
    if (!d->active) continue;
    bool has = !isUnspecifiedAddr(d->ip);
    d->item->SetToolTip(has ? d->ip.String() : "(no address)");
    d->item->SetEnabled(has);
    d->item->SetText(d->text);
  }
  std::shared_ptr<user> own;
  std::vector<std::shared_ptr<user>> others;
  // The user whose login equals loginName is shown as "My Devices" even when inactive. Other users
  // appear only when active.
  for (auto& [id, u] : users) {
    if (u->login == loginName) {
      own = u;
      refreshUser(*u, true);
    } else if (u->active) {
      refreshUser(*u, false);
      others.push_back(u);
    }
  }
  // Other users are ordered by display name. Equal names keep UserID order, which comes from the
  // std::map.
  std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
  if (own) {
    (void)menu->AddChild(own->menu);
    (void)menu->AddChild(app_->newSeparator());
  }
  for (auto& u : others) (void)menu->AddChild(u->menu);
  return hasChildren();
}

// Disposing of the holding menu is what releases the entries; users and devices are left as they
// are.
void deviceMenu::Dispose() {
  if (actionHolder) actionHolder->Dispose();
  actionHolder.reset();
}

}  // namespace orvane::ui
