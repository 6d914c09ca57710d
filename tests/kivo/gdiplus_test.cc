/*
 * Checks two toolkit pieces. An anti-aliased ellipse filled into a cleared 32x32 PARGB bitmap
 * keeps its exact colour at the centre and zero alpha in the corners, and the bitmap reports
 * kClosed once disposed. InstanceForDPI returns the source itself at its own DPI, and for another
 * DPI it makes one copy and then hands that copy back again.
 */
#include <gtest/gtest.h>

#include "kivo/dpi_cache.h"
#include "kivo/gdiplus.h"

namespace orvane::kivo {
namespace {

TEST(GdiplusTest, DiscHasItsColourAtTheCentreAndTransparentCorners) {
  auto bmp = NewGDIPlusMemoryBitmapWithPixelFormat(32, 32, kPixelFormat32bppPARGB);
  ASSERT_TRUE(bmp.has_value()) << bmp.error().message();
  EXPECT_EQ((*bmp)->Size(), (Size{32, 32}));
  auto canvas = NewGDIPlusCanvasFromGDIPlusBitmap(**bmp);
  ASSERT_TRUE(canvas.has_value()) << canvas.error().message();
  ASSERT_FALSE((*canvas)->ClearWithColor(0));
  ASSERT_FALSE((*canvas)->SetPixelOffsetMode(kPixelOffsetModeHalf));
  ASSERT_FALSE((*canvas)->SetSmoothingMode(kSmoothingModeAntiAlias8x8));
  auto brush = NewGDIPlusSolidBrush(0xFFCCA000);
  ASSERT_TRUE(brush.has_value());
  ASSERT_FALSE((*canvas)->FillEllipse(**brush, RectF{0, 0, 32, 32}));
  (*canvas)->Dispose();
  EXPECT_EQ(*(*bmp)->PixelAt(16, 16), 0xFFCCA000u);
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    // Shifting right by 24 leaves only the alpha byte of the ARGB pixel.
    EXPECT_EQ(*(*bmp)->PixelAt(x, y) >> 24, 0u) << x << "," << y;
  }
  (*bmp)->Dispose();
  EXPECT_TRUE(base::Is((*bmp)->PixelAt(0, 0).error(), base::ErrorKind::kClosed));
}

// Counts CopyForDPI calls, so the cache test can tell a reused copy from a new one.
struct Scaled {
  int dpi;
  int copies = 0;
  int DPI() const { return dpi; }
  std::shared_ptr<Scaled> CopyForDPI(int d) {
    ++copies;
    return std::make_shared<Scaled>(Scaled{d});
  }
};

TEST(DpiCacheTest, SameDpiGivesTheObjectAndOtherDpiOneCopyPerPair) {
  auto src = std::make_shared<Scaled>(Scaled{96});
  EXPECT_EQ(InstanceForDPI(src, 96), src);
  auto a = InstanceForDPI(src, 144);
  auto b = InstanceForDPI(src, 144);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->dpi, 144);
  // Two requests at 144 made one copy: the second was served from the cache.
  EXPECT_EQ(src->copies, 1);
}

}  // namespace
}  // namespace orvane::kivo
