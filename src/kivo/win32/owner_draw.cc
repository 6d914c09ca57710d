/*
 * Measures and paints owner-drawn menu items for Actions that carry an owner-draw handler,
 * answering WM_MEASUREITEM and WM_DRAWITEM. Both paths look up the action from the item data and
 * build a Canvas on a device context at the window's DPI. They also open the MENU theme when
 * available and the menu fonts, then hand a context to the handler. The check column on the left
 * and the margins around the content are reserved or drawn here, and the handler measures and
 * paints only the content area.
 */
#include "kivo/owner_draw.h"

#include "base/win/windows_lean.h"

#include <uxtheme.h>
#include <vssym32.h>

#include "kivo/action.h"
#include "kivo/geometry.h"
#include "kivo/win32/canvas_native.h"
#include "kivo/win32/dpi.h"
#include "kivo/win32/owner_draw_win.h"

namespace orvane::kivo::win32 {
namespace {

// Metrics at 96 DPI.
constexpr int kCheckColumn = 24;  // check mark column, left of the content
constexpr int kPadding = 6;       // between the image column and the content
constexpr int kRightMargin = 10;
constexpr int kVerticalMargin = 3;

struct Fonts {
  std::unique_ptr<Font> normal, bold;
};

Fonts MenuFonts(int dpi) {
  Fonts f;
  if (auto n = Font::MenuFont(dpi, false)) f.normal = std::move(*n);
  if (auto b = Font::MenuFont(dpi, true)) f.bold = std::move(*b);
  return f;
}

// Item data holds the action id set when the menu item was described. Unknown ids and actions
// without a handler give null, and the message is then left to default handling.
Action* OwnerDrawnAction(ULONG_PTR data) {
  Action* a = ActionById(static_cast<uint16_t>(data));
  return a && a->OwnerDraw() ? a : nullptr;
}

}  // namespace

bool MeasureOwnerDrawnItem(HWND hwnd, MEASUREITEMSTRUCT* mis) {
  if (mis->CtlType != ODT_MENU) return false;
  Action* action = OwnerDrawnAction(mis->itemData);
  if (!action) return false;
  auto handler = action->OwnerDraw();  // the handler may replace itself
  int dpi = DpiForWindow(hwnd);
  HDC hdc = ::GetDC(hwnd);
  auto canvas_native = std::make_unique<Canvas::Native>();
  canvas_native->hdc = hdc;
  canvas_native->dpi = dpi;
  Canvas canvas(std::move(canvas_native));
  Fonts fonts = MenuFonts(dpi);
  std::unique_ptr<Theme> theme;
  if (auto t = Theme::Open(hwnd, L"MENU", dpi)) theme = std::move(*t);
  MeasureContext ctx;
  ctx.Theme = theme.get();
  ctx.Window = hwnd;
  ctx.Canvas = &canvas;
  ctx.NormalFont = fonts.normal.get();
  ctx.BoldFont = fonts.bold.get();
  ctx.ThemeFont = fonts.normal.get();
  ctx.Padding = ScaleForDpi(kPadding, dpi);
  Size content{};
  // Without both menu fonts the handler is not called, and the item gets only its margins.
  if (ctx.NormalFont && ctx.BoldFont) content = handler->OnMeasure(*action, ctx);
  ::ReleaseDC(hwnd, hdc);
  // With the 96-DPI metrics unscaled, content of 100 by 16 gives an item of 134 by 22.
  mis->itemWidth = static_cast<UINT>(ScaleForDpi(kCheckColumn + kRightMargin, dpi) + content.width);
  mis->itemHeight = static_cast<UINT>(content.height + 2 * ScaleForDpi(kVerticalMargin, dpi));
  return true;
}

bool DrawOwnerDrawnItem(HWND hwnd, DRAWITEMSTRUCT* dis) {
  if (dis->CtlType != ODT_MENU) return false;
  Action* action = OwnerDrawnAction(dis->itemData);
  if (!action) return false;
  auto handler = action->OwnerDraw();
  int dpi = DpiForWindow(hwnd);
  HDC hdc = dis->hDC;
  const RECT& rc = dis->rcItem;
  bool selected = (dis->itemState & ODS_SELECTED) != 0;
  bool disabled = (dis->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
  std::unique_ptr<Theme> theme;
  if (auto t = Theme::Open(hwnd, L"MENU", dpi)) theme = std::move(*t);
  HTHEME htheme = theme ? theme->native().get() : nullptr;
  // A disabled state takes precedence over selection.
  int state_id = disabled ? kMenuStateDisabled : selected ? kMenuStateHot : kMenuStateNormal;

  // Background and selection.
  if (htheme) {
    ::DrawThemeBackground(htheme, hdc, MENU_POPUPBACKGROUND, 0, &rc, nullptr);
    if (selected) ::DrawThemeBackground(htheme, hdc, MENU_POPUPITEM, MPI_HOT, &rc, nullptr);
  } else {
    ::FillRect(hdc, &rc, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  }
  // Check mark (radio bullet for exclusive actions) in the check column.
  if (action->ShowsCheckMark()) {
    int col = ScaleForDpi(kCheckColumn, dpi);
    int side = ScaleForDpi(16, dpi);
    // Centres the mark in the check column: a 24-pixel column and a 16-pixel mark start 4 pixels
    // in, and a 22-pixel-high item puts it 3 pixels down.
    RECT mark{rc.left + (col - side) / 2, rc.top + (rc.bottom - rc.top - side) / 2, 0, 0};
    mark.right = mark.left + side;
    mark.bottom = mark.top + side;
    if (htheme) {
      int part_state = action->Exclusive() ? MC_BULLETNORMAL : MC_CHECKMARKNORMAL;
      ::DrawThemeBackground(htheme, hdc, MENU_POPUPCHECK, part_state, &mark, nullptr);
    } else {
      // DrawFrameControl paints the glyph black on white; mask it into place.
      HDC mem = ::CreateCompatibleDC(hdc);
      HBITMAP mono = ::CreateBitmap(side, side, 1, 1, nullptr);
      HGDIOBJ old = ::SelectObject(mem, mono);
      RECT r{0, 0, side, side};
      ::DrawFrameControl(mem, &r, DFC_MENU, action->Exclusive() ? DFCS_MENUBULLET : DFCS_MENUCHECK);
      COLORREF old_text = ::SetTextColor(hdc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
      COLORREF old_bk = ::SetBkColor(hdc, RGB(255, 255, 255));
      ::BitBlt(hdc, mark.left, mark.top, side, side, mem, 0, 0, SRCAND);
      ::SetTextColor(hdc, old_text);
      ::SetBkColor(hdc, old_bk);
      ::SelectObject(mem, old);
      ::DeleteObject(mono);
      ::DeleteDC(mem);
    }
  }

  auto canvas_native = std::make_unique<Canvas::Native>();
  canvas_native->hdc = hdc;
  canvas_native->dpi = dpi;
  Canvas canvas(std::move(canvas_native));
  Fonts fonts = MenuFonts(dpi);
  // The background and check mark are already drawn; without fonts the content is skipped, but the
  // item still counts as handled.
  if (!fonts.normal || !fonts.bold) return true;
  int vmargin = ScaleForDpi(kVerticalMargin, dpi);
  int left = rc.left + ScaleForDpi(kCheckColumn, dpi);
  DrawContext ctx;
  ctx.Action = action;
  ctx.State = dis->itemState;
  ctx.Theme = theme.get();
  ctx.ThemeStateID = state_id;
  ctx.Window = hwnd;
  ctx.Canvas = &canvas;
  ctx.NormalFont = fonts.normal.get();
  ctx.BoldFont = fonts.bold.get();
  ctx.ThemeFont = fonts.normal.get();
  // The content rectangle leaves out the check column, the right margin, and a vertical margin at
  // the top and bottom.
  ctx.Rectangle = Rect{left, rc.top + vmargin, rc.right - ScaleForDpi(kRightMargin, dpi) - left,
                       rc.bottom - rc.top - 2 * vmargin};
  ctx.Padding = ScaleForDpi(kPadding, dpi);
  // The handler may change the DC's font, colours or clipping, and restoring afterwards returns
  // the DC to the state it was handed over in.
  int saved = ::SaveDC(hdc);
  handler->OnDraw(*action, ctx);
  ::RestoreDC(hdc, saved);
  return true;
}

}  // namespace orvane::kivo::win32
