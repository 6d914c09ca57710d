// What the tray does with each of its menu sections (accounts, devices,
// exit nodes) at the three moments they share, so that the application
// loops over them instead of naming each. UI thread only.
#pragma once

#include "types/netmap/network_map.h"

namespace orvane::ui {

class menuSection {
 public:
  // The tray menu is about to open: refill the entries from the cached state.
  virtual void menuOpening() = 0;
  // A new network map (null: none) has been cached.
  virtual void netmapChanged(const netmap::NetworkMap* nm) = 0;
  // Shutdown: let go of every entry.
  virtual void Dispose() = 0;

 protected:
  menuSection() = default;
  menuSection(const menuSection&) = default;
  menuSection& operator=(const menuSection&) = default;
  ~menuSection() = default;
};

}  // namespace orvane::ui
