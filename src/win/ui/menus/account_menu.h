// The account section ("User" row of the tray menu): names the current
// account, lists the login profiles so the user can switch between them,
// adds another account, opens the admin console and logs out. Its profile
// entries are made anew each time the tray menu is about to open.
//
// UI thread only (the avatar downloads of the profile entries run on tasks).
#pragma once

#include <vector>

#include "ipn/login_profile.h"
#include "win/ui/menus/avatar_store.h"
#include "win/ui/menus/menu_item.h"
#include "win/ui/menus/menu_section.h"

namespace orvane::ui {

class app;

class userMenu : public menuSection {
 public:
  userMenu() = default;
  explicit userMenu(app& a) : app_(&a) {}

  // Adds the fixed entries: profile separator (hidden), "Add another
  // account...", admin separator and item, a separator and "Log out".
  void initBase();
  // Refills the profile entries from the daemon's profiles (in its order)
  // and the current one, and titles the submenu.
  void updateUI(const std::vector<ipn::LoginProfile>& profiles, const ipn::LoginProfile& current);
  // The admin entry and its separator show when the "AdminConsole" policy
  // allows and the application is not connected as a non-administrator.
  void updateAdminConsoleVisibility();
  // Clears the submenu and forgets every entry.
  void Dispose() override;
  // updateUI with the profiles copied under the application lock.
  void menuOpening() override;
  void netmapChanged(const netmap::NetworkMap*) override {}

  menuItemPtr menu;  // "User"
  std::vector<menuItemPtr> profileMenuItems;
  menuItemPtr profileSeparator;
  menuItemPtr adminConsoleSeparator;
  menuItemPtr adminConsoleItem;
  // Where the profile entries' avatars come from (null: letter discs only).
  avatarStore* avatars = nullptr;

 private:
  menuItemPtr newProfileItem(const ipn::LoginProfile& profile);

  app* app_ = nullptr;
};

}  // namespace orvane::ui
