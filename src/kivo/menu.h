// Native popup menus with their action lists. UI thread only.
#pragma once

#include <memory>

#include "base/error.h"
#include "kivo/action_list.h"
#include "kivo/ui_thread.h"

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
  bool disposed() const { return native_ == nullptr; }

  NativeMenu* native() const { return native_.get(); }

 private:
  friend base::Result<std::shared_ptr<Menu>> NewMenu();
  explicit Menu(std::unique_ptr<NativeMenu> native);
  std::unique_ptr<NativeMenu> native_;
  std::unique_ptr<ActionList> actions_;
};

using MenuPtr = std::shared_ptr<Menu>;

// A new popup menu; an error when the system refuses one.
[[nodiscard]] base::Result<MenuPtr> NewMenu();

}  // namespace orvane::kivo
