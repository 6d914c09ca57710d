// What the tray icon and the main menu need to know about the chosen exit
// node, computed from the network map and the preferences.
#pragma once

#include <string>

#include "ipn/prefs_view.h"
#include "types/netmap/network_map.h"

namespace orvane::ui {

// True when the preferences name an exit node that the map does not have, or
// that no longer offers the default routes. False without a map or a choice.
bool exitNodeUnavailable(const netmap::NetworkMap* nm, const ipn::PrefsView& prefs);

// The display name of the chosen exit node: its name with host for the map's
// own user's nodes, else its name. Empty when none is chosen or it is absent.
std::string selectedExitNodeName(const netmap::NetworkMap* nm, const ipn::PrefsView& prefs);

}  // namespace orvane::ui
