/*
 * Backs each Menu with a Win32 popup menu whose items are built from Actions. The action id serves
 * as both the item's command id and its item data, which is how chosen commands and owner-drawn
 * items lead back to the action. Item images become 32-bit premultiplied DIBs, held per menu by
 * action id for as long as the item shows them. Submenus are linked by their own HMENU and are
 * only detached when a parent menu is destroyed, while ReadNativeItems reads the built items back
 * from the HMENU.
 */
#include "kivo/native_menu.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "kivo/action.h"
#include "kivo/menu.h"
#include "kivo/win32/dpi.h"
#include "kivo/win32/icon_native.h"
#include "kivo/win32/native_menu_win.h"

namespace orvane::kivo {
namespace {

using base::win::UniqueGdiObject;
using base::win::UniqueHmenu;

// A 32-bit premultiplied DIB of the icon at the small-icon size for `dpi`,
// for the check-or-bitmap column. Built from the icon's own colour and mask
// bits rather than by drawing the icon: drawing leaves the alpha channel to
// the GDI at hand, and a DIB without alpha shows black corners.
UniqueGdiObject MenuBitmapFor(const Icon& icon, int dpi) {
  int px = win32::MetricForDpi(SM_CXSMICON, dpi);
  HICON hicon = icon.native().ForSize(px);
  ICONINFO ii{};
  if (!hicon || !::GetIconInfo(hicon, &ii)) return {};
  UniqueGdiObject color(ii.hbmColor), mask(ii.hbmMask);
  if (!color) return {};  // monochrome icons have no colour plane
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = px;
  // A negative height makes the rows top-down, so index i is row i / px and column i % px in both
  // buffers and in the DIB section.
  bi.bmiHeader.biHeight = -px;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> argb(static_cast<size_t>(px) * px), and_mask(argb.size());
  HDC screen = ::GetDC(nullptr);
  int got = ::GetDIBits(screen, static_cast<HBITMAP>(color.get()), 0, px, argb.data(), &bi, DIB_RGB_COLORS);
  // The mask is read as 32-bit colour too: set (transparent) mask pixels come back with non-zero
  // RGB.
  bool mask_ok = mask && ::GetDIBits(screen, static_cast<HBITMAP>(mask.get()), 0, px, and_mask.data(), &bi,
                                     DIB_RGB_COLORS) == px;
  void* bits = nullptr;
  UniqueGdiObject bmp(::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  ::ReleaseDC(nullptr, screen);
  // Any failure yields a null bitmap, and the item then shows no image.
  if (got != px || !bmp || !bits) return {};
  // Icons with real alpha keep it. Otherwise alpha is 0 where the mask is set and 255 elsewhere,
  // or 255 everywhere when the mask could not be read.
  bool has_alpha = std::any_of(argb.begin(), argb.end(), [](uint32_t p) { return (p >> 24) != 0; });
  for (size_t i = 0; i < argb.size(); ++i) {
    uint32_t p = argb[i];
    uint32_t a = has_alpha ? p >> 24 : (mask_ok && (and_mask[i] & 0xFFFFFF) ? 0 : 255);
    // Rounds to nearest: with a = 128, channel 255 becomes (255*128+127)/255 = 128 and channel 100
    // becomes 50.
    auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
    argb[i] = a << 24 | premultiply(p >> 16 & 0xFF) << 16 | premultiply(p >> 8 & 0xFF) << 8 | premultiply(p & 0xFF);
  }
  std::memcpy(bits, argb.data(), argb.size() * sizeof argb[0]);
  return bmp;
}

class Win32Menu final : public NativeMenu {
 public:
  explicit Win32Menu(HMENU menu) : menu_(menu) {}
  ~Win32Menu() override {
    // Detach submenus first: destroying a menu destroys the submenus still
    // in it, and those belong to their own Menu objects.
    while (::GetMenuItemCount(menu_.get()) > 0) {
      // Removing position 0 repeatedly empties the menu; a failed removal ends the loop instead of
      // retrying the same item forever.
      if (!::RemoveMenu(menu_.get(), 0, MF_BYPOSITION)) break;
    }
  }

  base::Error InsertItem(int pos, const Action& action) override {
    // Owns the item text: mii points into it, so it must outlive the InsertMenuItemW call.
    std::wstring text;
    MENUITEMINFOW mii = Describe(action, text);
    if (!::InsertMenuItemW(menu_.get(), static_cast<UINT>(pos), TRUE, &mii)) {
      return base::Errorf("kivo: InsertMenuItem: %w", base::win::LastError());
    }
    return {};
  }

  base::Error UpdateItem(int pos, const Action& action) override {
    std::wstring text;
    MENUITEMINFOW mii = Describe(action, text);
    // The mask covers type, state, id, submenu, data and bitmap, so all of them are replaced,
    // including clearing a submenu or image the action no longer has.
    if (!::SetMenuItemInfoW(menu_.get(), static_cast<UINT>(pos), TRUE, &mii)) {
      return base::Errorf("kivo: SetMenuItemInfo: %w", base::win::LastError());
    }
    return {};
  }

  base::Error RemoveItem(int pos) override {
    if (!::RemoveMenu(menu_.get(), static_cast<UINT>(pos), MF_BYPOSITION)) {
      return base::Errorf("kivo: RemoveMenu: %w", base::win::LastError());
    }
    return {};
  }

  int ItemCount() const override { return ::GetMenuItemCount(menu_.get()); }

  HMENU get() const { return menu_.get(); }

 private:
  MENUITEMINFOW Describe(const Action& a, std::wstring& text) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    // A separator keeps these mask bits with zero values, which clears any id, submenu, data or
    // bitmap the item had.
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_BITMAP;
    if (a.IsSeparator()) {
      mii.fType = MFT_SEPARATOR;
      return mii;
    }
    mii.fMask |= MIIM_STRING;
    text = base::Utf8ToWide(a.Text());
    mii.dwTypeData = text.data();
    mii.cch = static_cast<UINT>(text.size());
    if (a.OwnerDraw()) mii.fType |= MFT_OWNERDRAW;
    if (a.Exclusive()) mii.fType |= MFT_RADIOCHECK;
    mii.fState = a.Enabled() ? MFS_ENABLED : MFS_DISABLED;
    if (a.ShowsCheckMark()) mii.fState |= MFS_CHECKED;
    if (a.Default()) mii.fState |= MFS_DEFAULT;
    mii.wID = a.id();
    mii.dwItemData = a.id();
    // A disposed submenu is not attached, so the item shows without one.
    if (a.Menu() && !a.Menu()->disposed()) mii.hSubMenu = win32::HmenuOf(*a.Menu());
    if (a.Image()) {
      // Replacing the map entry frees the previous bitmap for this id. Bitmaps are built at the
      // system DPI.
      UniqueGdiObject& bmp = bitmaps_[a.id()];
      bmp = MenuBitmapFor(*a.Image(), win32::SystemDpi());
      mii.hbmpItem = static_cast<HBITMAP>(bmp.get());
    } else {
      bitmaps_.erase(a.id());
    }
    return mii;
  }

  UniqueHmenu menu_;
  std::map<uint16_t, UniqueGdiObject> bitmaps_;  // images shown by the items
};

}  // namespace

namespace win32 {
HMENU HmenuOf(const Menu& menu) {
  // The menus of this backend come from CreateNativeMenu, which makes a Win32Menu; a null native
  // yields a null handle.
  auto* native = static_cast<const Win32Menu*>(menu.native());
  return native ? native->get() : nullptr;
}
}  // namespace win32

base::Result<std::unique_ptr<NativeMenu>> CreateNativeMenu() {
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return base::Fail(base::Errorf("kivo: CreatePopupMenu: %w", base::win::LastError()));
  // Owned before SetMenuInfo, so a failure below destroys the menu.
  auto native = std::make_unique<Win32Menu>(menu);
  MENUINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIM_STYLE;
  // Puts check marks and item bitmaps in one shared column.
  mi.dwStyle = MNS_CHECKORBMP;
  if (!::SetMenuInfo(menu, &mi)) return base::Fail(base::Errorf("kivo: SetMenuInfo: %w", base::win::LastError()));
  return std::unique_ptr<NativeMenu>(std::move(native));
}

const void* NativeHandle(const Menu& menu) { return win32::HmenuOf(menu); }

std::vector<NativeItem> ReadNativeItems(const Menu& menu) {
  std::vector<NativeItem> items;
  HMENU h = win32::HmenuOf(menu);
  if (!h) return items;
  int count = ::GetMenuItemCount(h);
  for (int i = 0; i < count; ++i) {
    wchar_t buf[512] = {};
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_BITMAP;
    mii.dwTypeData = buf;
    // One less than the buffer, leaving room for the terminator; on return cch holds the length
    // copied.
    mii.cch = 511;
    // Unreadable items are skipped, so list positions can differ from menu positions.
    if (!::GetMenuItemInfoW(h, static_cast<UINT>(i), TRUE, &mii)) continue;
    NativeItem item;
    item.id = static_cast<uint16_t>(mii.wID);
    item.separator = (mii.fType & MFT_SEPARATOR) != 0;
    if (!item.separator) item.text = base::WideToUtf8(std::wstring_view(buf, mii.cch));
    item.enabled = (mii.fState & MFS_DISABLED) == 0;
    item.checked = (mii.fState & MFS_CHECKED) != 0;
    item.radio = (mii.fType & MFT_RADIOCHECK) != 0;
    item.is_default = (mii.fState & MFS_DEFAULT) != 0;
    item.owner_draw = (mii.fType & MFT_OWNERDRAW) != 0;
    item.has_image = mii.hbmpItem != nullptr;
    item.submenu = mii.hSubMenu;
    items.push_back(item);
  }
  return items;
}

}  // namespace orvane::kivo
