/*
 * Draws a badge menu entry. Disc paints a circle in the item's colour into an off-screen
 * premultiplied-ARGB bitmap, with the initials centred in opaque white. OnMeasure sizes the entry
 * as that disc, then padding, then the wider of two text lines. OnDraw blits the disc at the left
 * edge, centred vertically, and then draws the bold name in the top half and the second line in
 * the bottom half through the theme. OnMeasure and OnDraw both get the disc side from DiscSide, so
 * they agree on its size at a given DPI.
 */
#include "badge_item.h"

#include <algorithm>

#include "kivo/gdiplus.h"
#include "kivo/theme.h"

namespace orvane::kivo::testing {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int kDiscSide = 32;  // at 96 DPI: the height of two text lines
constexpr uint32_t kLineTop = kDrawTextSingleLine;
// The second line carries the bottom flag so it sits at the foot of the lower half, while the name
// uses kLineTop and sits at the top of the upper half.
constexpr uint32_t kLineBottom = kDrawTextSingleLine | kDrawTextBottom;  // 0x28

}  // namespace

base::Result<std::unique_ptr<GDIPlusBitmap>> BadgeItem::Disc(int side) const {
  auto bitmap = NewGDIPlusMemoryBitmapWithPixelFormat(side, side, kPixelFormat32bppPARGB);
  // A failed bitmap Result is returned unchanged. Every later failure is rewrapped with base::Fail
  // because those Results hold other types.
  if (!bitmap) return bitmap;
  auto g = NewGDIPlusCanvasFromGDIPlusBitmap(**bitmap);
  if (!g) return base::Fail(g.error());
  auto brush = NewGDIPlusSolidBrush(argb_);
  if (!brush) return base::Fail(brush.error());
  auto ink = NewGDIPlusSolidBrush(kWhite);
  if (!ink) return base::Fail(ink.error());
  // The font height is 40% of the side: 12.8 pixels for a 32-pixel disc.
  auto font = NewGDIPlusGenericFontSansSerif(kFontStyleRegular, kUnitPixel, side * 0.4f);
  if (!font) return base::Fail(font.error());
  auto format = NewGDIPlusStringFormatWithFlags(0, 0);
  if (!format) return base::Fail(format.error());
  GDIPlusCanvas& c = **g;
  RectF whole{0, 0, static_cast<float>(side), static_cast<float>(side)};
  // A braced list evaluates its elements in order, so every setting, the fill and the text all run
  // before any error is examined. A failed step does not stop the later ones, and the loop then
  // returns the first error in list order. ClearWithColor(0) is what leaves the corners
  // transparent.
  for (base::Error err : {c.ClearWithColor(0), c.SetCompositingMode(kCompositingModeSourceOver),
                          c.SetPixelOffsetMode(kPixelOffsetModeHalf), c.SetSmoothingMode(kSmoothingModeAntiAlias8x8),
                          c.SetTextRenderingHint(kTextRenderingHintClearTypeGridFit),
                          (*format)->SetAlign(kStringAlignmentCenter), (*format)->SetLineAlign(kStringAlignmentCenter),
                          c.FillEllipse(**brush, whole), c.DrawText(initials_, whole, **font, **format, **ink)}) {
    if (err) return base::Fail(err);
  }
  // Releases the canvas before the bitmap leaves, as the gdiplus test also does before it reads
  // pixels.
  c.Dispose();
  return bitmap;
}

int BadgeItem::DiscSide(int dpi) const { return ScaleForDpi(kDiscSide, dpi); }

Size BadgeItem::OnMeasure(Action&, MeasureContext& ctx) {
  int dpi = ctx.Canvas->DPI();
  auto name = ctx.Theme->TextExtent(*ctx.Canvas, *ctx.BoldFont, kMenuPartPopupItem, kMenuStateNormal, name_, kLineTop);
  auto second =
      ctx.Theme->TextExtent(*ctx.Canvas, *ctx.NormalFont, kMenuPartPopupItem, kMenuStateNormal, second_, kLineTop);
  // If either text extent fails, the entry falls back to a bare disc square with no room for text.
  if (!name || !second) return Size{DiscSide(dpi), DiscSide(dpi)};
  int text_width = std::max(name->width, second->width);
  int text_height = name->height + second->height;
  return Size{DiscSide(dpi) + ctx.Padding + text_width, std::max(DiscSide(dpi), text_height)};
}

void BadgeItem::OnDraw(Action&, DrawContext& ctx) {
  const Rect& r = ctx.Rectangle;
  int side = DiscSide(ctx.Canvas->DPI());
  // Centres the disc vertically. With a 40-high row and a 32 side it starts (40 - 32) / 2 = 4
  // pixels down; the integer division rounds an odd gap down.
  RectF disc{static_cast<float>(r.x), static_cast<float>(r.y + (r.height - side) / 2), static_cast<float>(side),
             static_cast<float>(side)};
  // The disc and its initials are drawn into a bitmap, then the bitmap onto
  // the item, as the account badges do: the bitmap path is anti-aliased on
  // every GDI+, a device-context canvas not everywhere.
  if (auto picture = Disc(side)) {
    if (auto g = NewGDIPlusCanvasFromCanvas(*ctx.Canvas)) {
      // A falsy base::Error means success, so the bitmap is drawn only when the interpolation mode
      // was set.
      if (!(*g)->SetInterpolationMode(kInterpolationModeHighQualityBicubic)) {
        (void)(*g)->DrawGDIPlusBitmap(**picture, disc);
      }
      // Gone before GDI text is drawn on the same device context.
      (*g)->Dispose();
    }
  }
  // The text column starts right of the disc and padding; the top half gets r.height / 2 rows.
  Rect text{r.x + side + ctx.Padding, r.y, r.width - side - ctx.Padding, r.height / 2};
  (void)ctx.Theme->DrawText(*ctx.Canvas, *ctx.BoldFont, kMenuPartPopupItem, ctx.ThemeStateID, name_, kLineTop, 0,
                            text);
  text.y += r.height / 2;
  // The lower half takes the remainder, so an odd height such as 41 splits 20 over 21 and no row
  // is lost.
  text.height = r.height - r.height / 2;
  (void)ctx.Theme->DrawText(*ctx.Canvas, *ctx.NormalFont, kMenuPartPopupItem, ctx.ThemeStateID, second_, kLineBottom,
                            0, text);
  // Runs only when a callback was set, and only after both lines are drawn.
  if (drawn_) drawn_();
}

}  // namespace orvane::kivo::testing
