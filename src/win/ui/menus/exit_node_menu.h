// The exit-node section ("Exit node" row): lists the peers that offer to
// route all traffic, lets the user choose one or none, toggles local-network
// access while one is used, and offers this computer as an exit node after a
// confirmation. It also tells the application when the chosen exit node is
// offline and gives the main menu the chosen node's name.
//
// UI thread only, except the confirmation task of toggleExitNode.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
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
  // What the last netmapChanged found: the chosen exit node is offline.
  bool exitNodeOffline() const { return offline_; }
  // The chosen exit node's display name; empty when none.
  const std::string& selectedRouterName() const { return selectedRouter; }

  prefsUpdater updatePrefs;
  std::map<netmap::StableNodeID, std::shared_ptr<router>> routers;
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
  std::shared_ptr<router> routerFor(const netmap::StableNodeID& id);

  app* app_ = nullptr;
  bool offline_ = false;
  // What UpdateMap's last walk over the peers found, for the map and choice
  // it walked.
  struct walkedRouter {
    std::shared_ptr<router> r;
    std::string name;
    bool offline = false;
    bool selected = false;
  };
  std::vector<walkedRouter> walked_;
  std::weak_ptr<const netmap::NetworkMap> walkedMap_;
  netmap::StableNodeID walkedChosen_;
  // What the entries in volatileMenuItems show, in order.
  std::vector<std::shared_ptr<router>> shownRouters_;
  std::vector<std::string> shownTexts_;
};

}  // namespace orvane::ui
