// The device finder's place in the application: the row that opens it, the
// first of "Network devices", and the updates it follows.
#include "win/ui/app.h"

namespace orvane::ui {

base::Error app::buildDeviceFinder() {
  DeviceFinderDeps deps;
  deps.owner = mw->Handle();
  deps.state = [this] { return State(); };
  deps.netmap = [this] { return NetMap(); };
  deps.now = [this] { return clock().Now(); };
  deps.copyAddress = [this](std::string_view title, std::string_view address) { clipboardIP(title, address); };
  deps.icon = [this] { return getNI(); };
  deps.logf = logf;
  finder = std::make_unique<DeviceFinder>(std::move(deps));
  findDeviceItem = newActionItem("FindDevice", "&Find a device...", {actionFunc{[this] {
                                   if (!finder) return;
                                   if (base::Error err = finder->Open()) Logf("device finder: %v", err);
                                 }}});
  findDeviceSeparator = newSeparator();
  auto holder = kivo::NewMenu();
  if (!holder) return holder.error();
  findDeviceHolder = std::move(*holder);
  if (base::Error err = findDeviceHolder->Actions().Add(findDeviceItem->Action())) return err;
  return findDeviceHolder->Actions().Add(findDeviceSeparator->Action());
}

void app::addFindDeviceRow() {
  // Only where the submenu has devices, which is where it can be enabled.
  if (!findDeviceHolder || !dm.hasChildren()) return;
  (void)dm.menu->InsertChild(0, findDeviceItem);
  (void)dm.menu->InsertChild(1, findDeviceSeparator);
}

void app::uiRefreshDeviceFinder() {
  // A task of its own, so that the menus' work and the finder's are timed
  // apart; only an open finder has work to do.
  if (!finder || !finder->IsOpen()) return;
  mw->Synchronize([this] {
    if (finder) finder->Refresh();
  }, "device finder: refresh");
}

}  // namespace orvane::ui
