// The native side of a menu, implemented by each backend (Win32: an HMENU;
// headless: an in-memory item list). The action lists drive it; nothing else
// should. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvane::kivo {

class Action;
class Menu;

class NativeMenu {
 public:
  virtual ~NativeMenu() = default;
  // Puts a native item for `action` at position `pos` (0 to the item count).
  [[nodiscard]] virtual base::Error InsertItem(int pos, const Action& action) = 0;
  // Sets every attribute of the item at `pos` from `action`.
  [[nodiscard]] virtual base::Error UpdateItem(int pos, const Action& action) = 0;
  // Takes out the item at `pos` (a submenu is detached, not destroyed).
  [[nodiscard]] virtual base::Error RemoveItem(int pos) = 0;
  virtual int ItemCount() const = 0;
};

// A new native popup menu (check-or-bitmap style on Win32).
[[nodiscard]] base::Result<std::unique_ptr<NativeMenu>> CreateNativeMenu();

// What a native menu shows, read back from the native object (Win32: with
// GetMenuItemInfoW). For tests and diagnostics.
struct NativeItem {
  uint16_t id = 0;
  std::string text;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  bool radio = false;
  bool is_default = false;
  bool owner_draw = false;
  bool has_image = false;
  // The native submenu shown, if any (compare with NativeHandle of a Menu).
  const void* submenu = nullptr;
  bool operator==(const NativeItem&) const = default;
};
std::vector<NativeItem> ReadNativeItems(const Menu& menu);
// An opaque identity of the menu's native object.
const void* NativeHandle(const Menu& menu);

}  // namespace orvane::kivo
