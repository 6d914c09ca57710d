// The exit-node section ("Exit node" row): lists the peers that offer to
// route all traffic, lets the user choose one or none, toggles local-network
// access while one is used, and offers this computer as an exit node after a
// confirmation. It also tells the application when the chosen exit node is
// offline and gives the main menu the chosen node's name.
//
// UI thread only, except the confirmation task of toggleExitNode.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipn/prefs_view.h"
#include "types/netmap/network_map.h"
#include "win/ui/menus/menu_item.h"
#include "win/ui/menus/menu_section.h"

namespace orvane::ui {

class app;

// Sends a preference edit (the application's background update).
using prefsUpdater = std::function<void(std::function<void(const ipn::PrefsView&, ipn::MaskedPrefs&)>)>;

inline constexpr std::string_view kRunExitNodeHelpPath = "/s/win-run-exit";

// What the exit-node section finds in a map for one chosen exit node (empty:
// none): the peers offering the default routes, and the chosen one even
// when it offers none. Worked out without touching a menu, one peer at a
// time, so that any thread can do it in a walk shared with other readers
// (see map_reading.h).
struct ExitNodeReading {
  struct Found {
    std::string_view id;    // the node's stable ID, a view into the map
    std::string_view name;  // as the entry shows it
    bool offline = false;   // chosen, but without the default routes
    bool selected = false;  // the chosen one
  };
  const netmap::NetworkMap* map = nullptr;
  netmap::StableNodeID chosen;
  std::vector<Found> found;  // in the map's order
  uint64_t fingerprint = 0;  // of `chosen` and `found`: equal values, the same findings
};

class ExitNodeReader {
 public:
  ExitNodeReader(const netmap::NetworkMap* nm, netmap::StableNodeID chosen);
  bool WantsPeers() const { return r_.map != nullptr; }
  void Add(const std::optional<netmap::Node>& peer);
  ExitNodeReading Finish() &&;

 private:
  ExitNodeReading r_;
};

// Reads `nm` (null: none) for the chosen exit node `chosen`; see ExitNodeReader.
ExitNodeReading ReadExitNodes(const netmap::NetworkMap* nm, netmap::StableNodeID chosen);

class routerMenu : public menuSection {
 public:
  struct router {
    netmap::StableNodeID ID;
    menuItemPtr item;
    bool active = false;
    std::string name;
    bool selected = false;
    bool offline = false;
  };

  routerMenu() = default;
  routerMenu(app& a, menuItemPtr submenu, prefsUpdater update)
      : updatePrefs(std::move(update)), menu(std::move(submenu)), app_(&a) {}

  // Refreshes the model and the two check items; true when the chosen exit
  // node is offline (chosen but absent or without the default routes).
  bool UpdateMap(const netmap::NetworkMap* nm, const ipn::PrefsView& prefs);
  // Refills the exit node entries; true when at least one is listed.
  bool UpdateUI();
  void toggleExitNode();
  void updateExitNodePref(bool on);
  void Dispose() override;
  // UpdateUI.
  void menuOpening() override;
  // UpdateMap with the current preferences; its answer is kept for exitNodeOffline.
  void netmapChanged(const netmap::NetworkMap* nm) override;
  // Keeps `reading` (made on any thread) for the next UpdateMap, which uses
  // it when it was read from the same map for the same choice.
  void TakeReading(std::shared_ptr<const ExitNodeReading> reading) { pending_ = std::move(reading); }
  // What the last netmapChanged found: the chosen exit node is offline.
  bool exitNodeOffline() const { return offline_; }
  // The chosen exit node's display name; empty when none.
  const std::string& selectedRouterName() const { return selectedRouter; }

  prefsUpdater updatePrefs;
  std::map<netmap::StableNodeID, std::shared_ptr<router>, std::less<>> routers;
  menuItemPtr menu;
  menuItemPtr noneItem;
  std::string selectedRouter;
  menuItemPtr exitNodesLabel;
  menuItemPtr preferencesLabel;
  menuItemPtr sep;
  menuItemPtr noRouterItem;
  menuItemPtr allowLANAccess;
  menuItemPtr beExitNode;
  std::vector<menuItemPtr> volatileMenuItems;

 private:
  friend class app;
  void build();
  std::shared_ptr<router> routerFor(std::string_view id);

  app* app_ = nullptr;
  bool offline_ = false;
  // What UpdateMap's last walk over the peers found, for the map and choice
  // it walked.
  struct walkedRouter {
    std::shared_ptr<router> r;
    std::string name;
    bool offline = false;
    bool selected = false;
    bool isExit = false;  // offers the default routes
  };
  // The last walk found `chosen` (empty: none chosen, always found).
  bool walkedFinds(const netmap::StableNodeID& chosen) const;
  // Every router walked_ names is still the one `routers` holds for its ID.
  bool walkedRoutersHeld() const;
  std::vector<walkedRouter> walked_;
  std::vector<std::shared_ptr<router>> activeRouters_;  // those UpdateMap made active
  // The fingerprint of the reading walked_ was made from (none: made another way).
  std::optional<uint64_t> walkedFingerprint_;
  std::weak_ptr<const netmap::NetworkMap> walkedMap_;
  netmap::StableNodeID walkedChosen_;
  std::shared_ptr<const ExitNodeReading> pending_;  // from TakeReading
  // What the entries in volatileMenuItems show, in order.
  std::vector<std::shared_ptr<router>> shownRouters_;
  std::vector<std::string> shownTexts_;
};

}  // namespace orvane::ui
