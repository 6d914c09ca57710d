// The account, devices and exit-node sections of the tray menu. Each hangs
// its entries into its own submenu row of the main menu; the device finder's
// row goes first into the devices section's.
#pragma once

#include "win/ui/account_menu.h"
#include "win/ui/device_finder_row.h"
#include "win/ui/devices_menu.h"
#include "win/ui/exit_node_menu.h"
