/*
 * Menus pair a native menu with an ActionList that drives its items. PrepareMenuTree and
 * FindMenuByNativeHandle walk the tree breadth-first through the actions' submenus.
 */
#include "kivo/menu.h"

#include <deque>

#include "kivo/native_menu.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

Menu::Menu(std::unique_ptr<NativeMenu> native)
    : native_(std::move(native)), actions_(new ActionList(native_.get())) {}

Menu::~Menu() { Dispose(); }

void Menu::Dispose() {
  CheckUiThread();
  if (disposed_) return;
  disposed_ = true;
  (void)actions_->Clear();
  // A native failure leaves actions behind; let them go without the native
  // side, which is destroyed next anyway.
  actions_->Detach();
  (void)actions_->Clear();
  native_.reset();
}

void Menu::PrepareToShow() {
  CheckUiThread();
  if (disposed_) return;
  about_to_show_.Publish();
}

void PrepareMenuTree(Menu& root, int item_budget) {
  CheckUiThread();
  std::deque<Menu*> level{&root};
  int prepared = 0;
  // The budget is checked before each menu, so the menu that crosses it is still prepared: with
  // budget 1000, a root of 600 items and a submenu of 500 end at 1100.
  while (!level.empty() && prepared <= item_budget) {
    Menu* menu = level.front();
    level.pop_front();
    // Prepared before its actions are read, so items an AboutToShow handler adds are counted and
    // walked.
    menu->PrepareToShow();
    // Len counts hidden items as well, though only visible submenus are queued below.
    prepared += menu->Actions().Len();
    for (const ActionPtr& a : menu->Actions().actions()) {
      if (a->Visible() && a->Menu() && !a->Menu()->disposed()) level.push_back(a->Menu().get());
    }
  }
}

Menu* FindMenuByNativeHandle(Menu& root, const void* native) {
  CheckUiThread();
  if (!native) return nullptr;
  std::deque<Menu*> todo{&root};
  while (!todo.empty()) {
    Menu* menu = todo.front();
    todo.pop_front();
    if (NativeHandle(*menu) == native) return menu;
    // Hidden submenus are searched too, unlike in PrepareMenuTree.
    for (const ActionPtr& a : menu->Actions().actions()) {
      if (a->Menu() && !a->Menu()->disposed()) todo.push_back(a->Menu().get());
    }
  }
  return nullptr;
}

base::Result<MenuPtr> NewHoldingMenu() {
  CheckUiThread();
  // No native menu: the ActionList gets a null native pointer.
  return MenuPtr(new Menu(nullptr));
}

base::Result<MenuPtr> NewMenu() {
  CheckUiThread();
  auto native = CreateNativeMenu();
  if (!native) return base::Fail(native.error());
  return MenuPtr(new Menu(std::move(*native)));
}

}  // namespace orvane::kivo
