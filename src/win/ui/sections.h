// The account, devices and exit-node sections of the tray menu. Each hangs
// its entries into its own submenu row of the main menu; until a section's
// entries are built that row is the section's empty submenu.
#pragma once

#include "win/ui/menu_item.h"

namespace orvane::ui {

// The "User" row: profiles, adding an account, the admin page, log out.
struct accountSection {
  menuItemPtr submenu;
};

// The "Network devices" row: devices grouped by owner.
struct devicesSection {
  menuItemPtr submenu;
  bool hasChildren() const { return submenu && submenu->Menu() && submenu->Menu()->Actions().Len() > 0; }
};

// The "Exit node" row.
struct exitNodeSection {
  menuItemPtr submenu;
};

}  // namespace orvane::ui
