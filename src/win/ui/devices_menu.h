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
// UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "kivo/menu.h"
#include "types/key/node_public.h"
#include "types/netip/addr.h"
#include "types/netmap/network_map.h"
#include "win/ui/menu_item.h"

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

class deviceMenu {
 public:
  using clickAction = std::function<void(std::string_view title, std::string_view address)>;

  struct device {
    std::mutex mu;  // guards everything below and the item's text and tool tip
    menuItemPtr item;
    key::NodePublic key;
    std::string text;
    netip::Addr ip;  // invalid: none
    bool active = false;
  };

  struct user {
    std::vector<std::shared_ptr<device>> devices;
    menuItemPtr menu;
    std::string name;
    std::string login;
    bool active = false;
  };

  deviceMenu() = default;
  deviceMenu(app& a, menuItemPtr submenu, clickAction click, kivo::MenuPtr holder)
      : click(std::move(click)), menu(std::move(submenu)), actionHolder(std::move(holder)), app_(&a) {}

  // Refreshes the model from `nm` (null: none). `now` sets the offline cut-off.
  void UpdateMaps(const netmap::NetworkMap* nm, base::Time now);
  // Refills the submenu for the account `loginName`; true when it has entries.
  bool UpdateUI(std::string_view loginName);
  bool hasChildren() const { return menu && menu->Menu() && menu->Menu()->Actions().Len() > 0; }
  // Disposes of the holding menu (and so of every entry).
  void Dispose();

  clickAction click;
  std::map<netmap::UserID, std::shared_ptr<user>> users;
  std::map<netmap::NodeID, std::shared_ptr<device>> devices;
  menuItemPtr menu;  // "Network devices"
  kivo::MenuPtr actionHolder;

 private:
  [[nodiscard]] base::Result<std::shared_ptr<user>> getUser(const netmap::UserProfile& profile);
  [[nodiscard]] base::Result<std::shared_ptr<device>> getDevice(const netmap::NetworkMap& nm, const netmap::Node& peer);
  void refreshUser(user& u, bool own);

  app* app_ = nullptr;
};

}  // namespace orvane::ui
