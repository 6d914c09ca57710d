// The account, devices and exit-node sections of the tray menu. Each hangs
// its entries into its own submenu row of the main menu; the device finder's
// row goes first into the devices section's.
#pragma once

#include "win/ui/menus/account_menu.h"
#include "win/ui/menus/device_finder_row.h"
#include "win/ui/menus/devices_menu.h"
#include "win/ui/menus/exit_node_menu.h"
