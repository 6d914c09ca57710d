// The device finder's place in the tray: the row "&Find a device..." with a
// separator, the first entries of "Network devices" whenever that submenu
// has devices (so in every state where it can be enabled), which opens the
// finder or brings it forward; and the updates the open finder follows (the
// daemon's state, new maps). A menu section of its own, refreshed after the
// devices section. UI thread only.
#pragma once

#include <memory>

#include "base/error.h"
#include "kivo/menu.h"
#include "win/ui/finder/device_finder.h"
#include "win/ui/menus/menu_item.h"
#include "win/ui/menus/menu_section.h"

namespace orvane::ui {

class app;
class deviceMenu;

class deviceFinderRow : public menuSection {
 public:
  deviceFinderRow() = default;
  // Makes the finder and the row for the devices section `devices` (which
  // must outlive this).
  [[nodiscard]] base::Error Init(app& a, deviceMenu& devices);

  // Puts the row and its separator first in "Network devices" when the
  // devices section gave it entries (once: the section may have kept them).
  void menuOpening() override;
  // The open finder follows the map, in a UI task of its own.
  void netmapChanged(const netmap::NetworkMap* nm) override;
  void Dispose() override;
  // The daemon's state changed (UI thread).
  void stateChanged();

  DeviceFinder* finder() const { return finder_.get(); }
  const menuItemPtr& item() const { return item_; }

 private:
  void PostRefresh();

  app* app_ = nullptr;
  deviceMenu* devices_ = nullptr;
  std::unique_ptr<DeviceFinder> finder_;
  menuItemPtr item_;
  menuItemPtr separator_;
  // Holds the two while "Network devices" is cleared and refilled, so that
  // the toolkit does not release them.
  kivo::MenuPtr holder_;
};

}  // namespace orvane::ui
