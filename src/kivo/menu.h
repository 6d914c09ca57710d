// Native popup menus with their action lists. UI thread only.
#pragma once

#include <memory>

#include "base/error.h"
#include "kivo/action_list.h"
#include "kivo/ui_thread.h"
#include "kivo/event.h"

namespace orvane::kivo {

class NativeMenu;

class Menu {
 public:
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  ActionList& Actions() {
    CheckUiThread();
    return *actions_;
  }
  const ActionList& Actions() const {
    CheckUiThread();
    return *actions_;
  }

  // Clears the action list (releasing actions held only here) and destroys
  // the native menu. Later calls do nothing. Inserting into a disposed menu
  // is an error.
  void Dispose();
  bool disposed() const { return disposed_; }

  NativeMenu* native() const { return native_.get(); }

  // Published when the menu is about to be shown, before the system reads
  // its items: a handler may fill the action list now, so work that grows
  // with the content is done only for the submenus a person opens.
  Event<>& AboutToShow() { return about_to_show_; }
  // The backends call this when the menu is about to be shown (Win32: the
  // popup's WM_INITMENUPOPUP; headless: a walk into the submenu). Publishes
  // AboutToShow; a disposed menu publishes nothing.
  void PrepareToShow();

 private:
  friend base::Result<std::shared_ptr<Menu>> NewMenu();
  friend base::Result<std::shared_ptr<Menu>> NewHoldingMenu();
  // `native` null: a holding menu.
  explicit Menu(std::unique_ptr<NativeMenu> native);
  std::unique_ptr<NativeMenu> native_;
  bool disposed_ = false;
  std::unique_ptr<ActionList> actions_;
  Event<> about_to_show_;
};

using MenuPtr = std::shared_ptr<Menu>;

// A new popup menu; an error when the system refuses one.
[[nodiscard]] base::Result<MenuPtr> NewMenu();

// A menu that is never shown: its action list only holds references (to keep
// actions alive while the menus showing them are cleared and refilled) and
// has no native items, so holding many actions costs no native work.
[[nodiscard]] base::Result<MenuPtr> NewHoldingMenu();

// How many items a popup prepares before it is shown (below).
inline constexpr int kPreparedItemBudget = 1000;

// Before a popup is shown: prepares `root` and then its visible submenus,
// level by level, while the items prepared so far stay within `item_budget`.
// A small menu tree is thus complete before it appears (a reader of the
// native menu sees every level), and a large one is filled level by level as
// its submenus are opened.
void PrepareMenuTree(Menu& root, int item_budget = kPreparedItemBudget);

// The menu in the tree under `root` (root included) whose native handle is
// `native`, or null.
Menu* FindMenuByNativeHandle(Menu& root, const void* native);

}  // namespace orvane::kivo
