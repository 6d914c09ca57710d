/*
 * Keeps native menus in the headless build as plain vectors of NativeItem snapshots. Each insert
 * or update copies an action's state at that moment, so later changes to the action appear only
 * after UpdateItem. Positions are bounds-checked and reported as invalid-argument errors.
 * ReadNativeItems lets callers inspect what a popup would show.
 */
#include "kivo/native_menu.h"

#include "kivo/action.h"
#include "kivo/menu.h"

namespace orvane::kivo {
namespace {

NativeItem Snapshot(const Action& a) {
  NativeItem item;
  item.separator = a.IsSeparator();
  // Separators keep only the flag; every other field stays at its default.
  if (item.separator) return item;
  item.id = a.id();
  item.text = a.Text();
  item.enabled = a.Enabled();
  item.checked = a.ShowsCheckMark();
  item.radio = a.Exclusive();
  item.is_default = a.Default();
  item.owner_draw = a.OwnerDraw() != nullptr;
  item.has_image = a.Image() != nullptr;
  // A disposed submenu leaves the handle empty instead of pointing at a menu that is gone.
  if (a.Menu() && !a.Menu()->disposed()) item.submenu = NativeHandle(*a.Menu());
  return item;
}

base::Error BadPos(int pos) {
  return base::Error("kivo: native position " + std::to_string(pos) + " out of range",
                     base::ErrorKind::kInvalidArgument);
}

// The in-memory native menu: what a popup would show, item by item.
class HeadlessMenu final : public NativeMenu {
 public:
  base::Error InsertItem(int pos, const Action& action) override {
    // Insert allows pos equal to the count, which appends; update and remove need an existing
    // item.
    if (pos < 0 || pos > ItemCount()) return BadPos(pos);
    items_.insert(items_.begin() + pos, Snapshot(action));
    return {};
  }
  base::Error UpdateItem(int pos, const Action& action) override {
    if (pos < 0 || pos >= ItemCount()) return BadPos(pos);
    items_[pos] = Snapshot(action);
    return {};
  }
  base::Error RemoveItem(int pos) override {
    if (pos < 0 || pos >= ItemCount()) return BadPos(pos);
    items_.erase(items_.begin() + pos);
    return {};
  }
  int ItemCount() const override { return static_cast<int>(items_.size()); }
  const std::vector<NativeItem>& items() const { return items_; }

 private:
  std::vector<NativeItem> items_;
};

}  // namespace

base::Result<std::unique_ptr<NativeMenu>> CreateNativeMenu() { return std::make_unique<HeadlessMenu>(); }

const void* NativeHandle(const Menu& menu) { return menu.native(); }

std::vector<NativeItem> ReadNativeItems(const Menu& menu) {
  // The cast relies on the native part coming from CreateNativeMenu. A menu with no native part
  // reads as an empty list.
  auto* native = static_cast<const HeadlessMenu*>(menu.native());
  return native ? native->items() : std::vector<NativeItem>{};
}

}  // namespace orvane::kivo
