// Finding a row of the tray menu by the path the menu framework logs for it
// ("Preferences -> Corp DNS": log names from the top, joined with " -> "), so
// that a test keeps finding its row when rows are added above it.
#pragma once

#include <string_view>

#include "win/ui/menus/menu_item.h"

namespace orvane::testing {

// The row at `path`, walking down one log name per level from `menu` (the
// root menu, or a submenu item whose own path starts `path`), and opening
// each submenu it descends into as a person would: the toolkit prepares it,
// so rows made lazily exist then (`menu` itself is taken as already open).
// On no match, or on two rows with the same log name at one level, adds a
// test failure that lists the paths present at that level and gives null.
// UI thread.
ui::menuItemPtr FindItem(const ui::rootMenu& menu, std::string_view path);
ui::menuItemPtr FindItem(const ui::menuItem& menu, std::string_view path);

}  // namespace orvane::testing
