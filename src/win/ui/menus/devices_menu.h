// The devices section ("Network devices" row): the other devices of the
// private network grouped by owner, the user's own first under "My Devices",
// each by name with its address as tool tip; choosing one hands its name and
// address to the click action (the tray copies the address).
//
// The section keeps a model of users and devices, refreshed from each new
// network map (UpdateMaps) and turned into entries when the menu is about to
// open (UpdateUI). Users and devices are never deleted, only made inactive;
// their entries stay in a hidden holding menu so that the toolkit does not
// release them while the visible submenus are cleared and refilled.
//
// Work that grows with the network is done once per change, not per opening,
// and most of it off the UI thread: a map is read (ReadDevices) by the task
// that receives it, and UpdateMaps compares each owner's fingerprint with
// the one it applied last and keeps the owner's part of the reading; UpdateUI
// rebuilds the owner rows only when their order or texts changed. An owner's
// devices (by node ID) and their entries are made and refreshed only when its
// submenu is about to be shown (the toolkit's AboutToShow), so a new map
// costs the UI thread one step per owner, and an owner nobody opens costs no
// devices and no entries at all.
//
// UI thread only; the entry points check it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "kivo/menu.h"
#include "types/key/node_public.h"
#include "types/netip/addr.h"
#include "types/netmap/network_map.h"
#include "win/ui/menus/device_reading.h"
#include "win/ui/menus/menu_item.h"
#include "win/ui/menus/menu_section.h"

namespace orvane::ui {

class app;

// How long an offline peer stays listed after it was last seen.
inline constexpr base::Duration kOfflineDeviceCutoff = std::chrono::hours(96);

// Which peers of a map the section lists, shared with the device finder so
// that both show the same devices.
//
// Whether `nm` lists any device: it has this device's addresses, user
// profiles and peers.
bool mapListsDevices(const netmap::NetworkMap* nm);
// Whether `peer` is listed: present, not shared in from another network,
// and online or last seen at or after `cutoff` (now minus
// kOfflineDeviceCutoff).
bool isListedPeer(const netmap::Node* peer, base::Time cutoff);
// The name `peer` is shown by: with its host for the map's own user, else
// its computed name; the host name when that is empty. A view into `peer`.
std::string_view deviceName(const netmap::NetworkMap& nm, const netmap::Node& peer);
// An address that is missing or all zeros.
bool isUnspecifiedAddr(const netip::Addr& a);

class deviceMenu : public menuSection {
 public:
  using clickAction = std::function<void(std::string_view title, std::string_view address)>;

  // One peer of the network, made when its owner's submenu is first shown.
  // UI thread only: no lock, the section's entry points check the thread.
  struct device {
    menuItemPtr item;
    key::NodePublic key;
    std::string text;
    netip::Addr ip;         // invalid: none
    std::string toolTip;    // the address as text, or "(no address)"; built when its entry is refreshed
    bool hasAddress = false;  // an address that is not the unspecified one
    bool active = false;
    netmap::UserID owner{};
    std::string hostName;  // for the log line when its entry cannot be made
    uint64_t fingerprint = 0;  // of the peer these fields came from
  };

  struct user {
    // The user's listed peers in the latest reading, in the map's order (a
    // view into the reading the section holds; empty once `devices` were
    // made from a reading that could not hold its map), and their number.
    std::span<const DeviceReading::Peer> peers;
    size_t listedCount = 0;
    // The user's devices, in the map's order, and the same sorted by text:
    // what the user's submenu lists. Made from `peers` when the submenu is
    // about to be shown.
    std::vector<std::shared_ptr<device>> devices;
    std::vector<std::shared_ptr<device>> listed;
    menuItemPtr menu;
    netmap::UserID id{};
    std::string name;
    std::string login;
    bool active = false;
    // `devices` no longer show `peers` (set by UpdateMaps, cleared when
    // they are made).
    bool devicesStale = false;
    // The submenu's entries no longer show `listed` (set by UpdateMaps,
    // cleared when the submenu is filled before it is shown).
    bool entriesStale = true;
    // The fingerprint of the reading `peers` came from (0 with none), and
    // of the profile `name` and `login` came from.
    uint64_t fingerprint = 0;
    uint64_t profileFingerprint = 0;
    uint64_t readSerial = 0;  // the reading that last updated name and login
  };
  // The devices made so far, by node ID; shared with the owners' submenu
  // hooks, which make them.
  using deviceIndex = std::unordered_map<netmap::NodeID, std::shared_ptr<device>>;

  // One row of the "Network devices" submenu, in order.
  struct row {
    std::shared_ptr<user> owner;
    bool own = false;  // "My Devices", followed by a separator
  };

  deviceMenu() = default;
  deviceMenu(app& a, menuItemPtr submenu, clickAction click, kivo::MenuPtr holder)
      : click(std::move(click)), menu(std::move(submenu)), actionHolder(std::move(holder)), app_(&a) {}

  // Refreshes the model from `nm` (null: none). `now` sets the offline
  // cut-off. Applies the reading given to TakeReading when it fits `nm` and
  // `now`, else reads `nm` itself.
  void UpdateMaps(const netmap::NetworkMap* nm, base::Time now);
  // Keeps `reading` (made on any thread) for the next UpdateMaps.
  void TakeReading(std::shared_ptr<const DeviceReading> reading);
  // Refills the submenu for the account `loginName`; true when it has entries.
  bool UpdateUI(std::string_view loginName);
  bool hasChildren() const { return menu && menu->Menu() && menu->Menu()->Actions().Len() > 0; }
  // Disposes of the holding menu (and so of every entry).
  void Dispose() override;
  // UpdateUI for the login name of the cached preferences.
  void menuOpening() override;
  // UpdateMaps with the time now.
  void netmapChanged(const netmap::NetworkMap* nm) override;

  // The listing the submenu shows for the account `loginName`: the own user
  // first (even without devices), then the other users with listed devices
  // by display name. For readers of the device model that build no menu.
  std::vector<row> listing(std::string_view loginName) const;
  // The devices made so far (those of the owners whose submenu was shown).
  const deviceIndex& devices() const { return *devices_; }

  clickAction click;
  std::unordered_map<netmap::UserID, std::shared_ptr<user>> users;
  menuItemPtr menu;  // "Network devices"
  kivo::MenuPtr actionHolder;

 private:
  [[nodiscard]] base::Result<std::shared_ptr<user>> getUser(const DeviceReading::Owner& owner);
  // Applies `r` (read from the map UpdateMaps was given).
  void apply(std::shared_ptr<const DeviceReading> r);
  // Lets go of a reading replaced by another: a big one that is the last
  // to hold its map is freed, map and all, on a background task.
  void release(std::shared_ptr<const DeviceReading> reading);

  app* app_ = nullptr;
  std::shared_ptr<deviceIndex> devices_ = std::make_shared<deviceIndex>();
  // The reading the active users' `peers` point into (it holds its map).
  std::shared_ptr<const DeviceReading> applied_;
  // The map last read and the time until which reading it again gives the
  // same model (when the first listed offline peer passes the cut-off;
  // none: for ever).
  std::weak_ptr<const netmap::NetworkMap> readMap_;
  std::optional<base::Time> sameUntil_;
  // The lines reading it logged, logged again when it is read again.
  std::vector<std::function<void(app&)>> readLog_;
  uint64_t readSerial_ = 0;  // counts the readings of a map
  std::shared_ptr<const DeviceReading> pending_;  // from TakeReading
  // The users the last reading listed (those with devices).
  std::vector<std::shared_ptr<user>> activeUsers_;
  // What the rows show now, to skip an unchanged refill.
  std::vector<row> shownRows_;
  std::vector<std::string> shownTexts_;
  bool rowsStale_ = true;
  // The active users by display name, sorted when a name or the active set
  // changed rather than at every opening.
  const std::vector<std::shared_ptr<user>>& activeByName() const;
  mutable std::vector<std::shared_ptr<user>> sorted_;
  mutable bool sortedStale_ = true;
};

}  // namespace orvane::ui
