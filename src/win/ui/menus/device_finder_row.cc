/*
 * Places the device finder's row and its separator at the top of the devices submenu and keeps an
 * open finder refreshed. Init builds the finder with callbacks into the application and keeps both
 * menu items in a holding menu. menuOpening inserts them at positions 0 and 1 when the devices
 * section has entries, and map or state changes post a refresh task that runs only while the
 * holder still exists.
 */
#include "win/ui/menus/device_finder_row.h"

#include "kivo/ui_thread.h"
#include "win/ui/app.h"

namespace orvane::ui {

base::Error deviceFinderRow::Init(app& a, deviceMenu& devices) {
  kivo::CheckUiThread();
  app_ = &a;
  devices_ = &devices;
  DeviceFinderDeps deps;
  deps.owner = a.mw->Handle();
  deps.goTask = [&a](std::function<void()> fn) { a.goTask(std::move(fn)); };
  deps.window = a.mw.get();
  deps.state = [&a] { return a.State(); };
  deps.netmap = [&a] { return a.NetMap(); };
  deps.now = [&a] { return a.clock().Now(); };
  deps.copyAddress = [&a](std::string_view title, std::string_view address) { a.clipboardIP(title, address); };
  deps.icon = [&a] { return a.getNI(); };
  deps.logf = a.logf;
  finder_ = std::make_unique<DeviceFinder>(std::move(deps));
  DeviceFinder* finder = finder_.get();
  item_ = a.newActionItem("FindDevice", "&Find a device...", {actionFunc{[&a, finder] {
                            if (base::Error err = finder->Open()) a.Logf("device finder: %v", err);
                          }}});
  separator_ = a.newSeparator();
  // The holding menu keeps the two actions referenced while the devices submenu is cleared and
  // refilled.
  auto holder = kivo::NewHoldingMenu();
  if (!holder) return holder.error();
  holder_ = std::move(*holder);
  if (base::Error err = holder_->Actions().Add(item_->Action())) return err;
  return holder_->Actions().Add(separator_->Action());
}

void deviceFinderRow::menuOpening() {
  kivo::CheckUiThread();
  if (!holder_ || !devices_ || !devices_->menu) return;
  menuItem& sub = *devices_->menu;
  // If the row is still first, the separator is assumed kept as well, and nothing is inserted,
  // which avoids duplicate entries.
  if (sub.ChildIndex(item_) == 0) return;  // still there from the last opening
  if (!devices_->hasChildren()) return;
  (void)sub.InsertChild(0, item_);
  (void)sub.InsertChild(1, separator_);
}

void deviceFinderRow::netmapChanged(const netmap::NetworkMap*) { PostRefresh(); }

void deviceFinderRow::stateChanged() { PostRefresh(); }

void deviceFinderRow::PostRefresh() {
  kivo::CheckUiThread();
  // Only an open finder has work to do; its own task, so that the menus'
  // work and the finder's are timed apart.
  if (!finder_ || !finder_->IsOpen()) return;
  DeviceFinder* finder = finder_.get();
  // After Dispose resets holder_, a queued refresh finds the weak pointer expired and does not
  // touch the finder.
  std::weak_ptr<kivo::Menu> alive = holder_;
  app_->mw->Synchronize([finder, alive] {
    if (alive.lock()) finder->Refresh();
  }, "device finder: refresh");
}

void deviceFinderRow::Dispose() {
  kivo::CheckUiThread();
  finder_.reset();
  if (holder_) holder_->Dispose();
  holder_.reset();
}

}  // namespace orvane::ui
