#include "kivo/menu.h"

#include "kivo/native_menu.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

Menu::Menu(std::unique_ptr<NativeMenu> native)
    : native_(std::move(native)), actions_(new ActionList(native_.get())) {}

Menu::~Menu() { Dispose(); }

void Menu::Dispose() {
  CheckUiThread();
  if (!native_) return;
  (void)actions_->Clear();
  // A native failure leaves actions behind; let them go without the native
  // side, which is destroyed next anyway.
  actions_->Detach();
  (void)actions_->Clear();
  native_.reset();
}

base::Result<MenuPtr> NewMenu() {
  CheckUiThread();
  auto native = CreateNativeMenu();
  if (!native) return base::Fail(native.error());
  return MenuPtr(new Menu(std::move(*native)));
}

}  // namespace orvane::kivo
