// A small software stand-in for GDI+: enough pixels for tests to check
// discs, clipping and scaling; text is recorded, not rasterised.
#include "kivo/gdiplus.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "kivo/headless/surface.h"

namespace orvane::kivo {

namespace headless {
// Defined with the headless Canvas; gives the surface a surface canvas draws into.
std::shared_ptr<Surface> SurfaceOf(Canvas& canvas);
}

using headless::Surface;

// A bitmap shares its surface with every canvas made from it, so drawing on such a canvas changes
// the bitmap.
struct GDIPlusBitmap::Native {
  std::shared_ptr<Surface> surface;
};
struct GDIPlusSolidBrush::Native {
  uint32_t argb = 0;
};
struct GDIPlusFont::Native {
  float size = 0;
};
struct GDIPlusStringFormat::Native {
  int align = 0;
  int line_align = 0;
};
struct GDIPlusPath::Native {
  std::vector<RectF> ellipses;
};
// Pixels are stored premultiplied, and every drawing call writes into the shared surface.
struct GDIPlusCanvas::Native {
  std::shared_ptr<Surface> surface;
  std::optional<std::vector<RectF>> clip;  // union of ellipses
  int pixel_offset = 0;
};

namespace {

// Returned whenever an object a call needs has been disposed.
base::Error Closed() { return base::Error("kivo: GDI+ object is disposed", base::ErrorKind::kClosed); }

// Scales each colour channel by alpha with rounding: 0x80FF0000 becomes 0x80800000, since (255 ×
// 128 + 127) / 255 = 128.
uint32_t Premultiply(uint32_t argb) {
  uint32_t a = argb >> 24;
  auto ch = [&](int shift) { return (((argb >> shift) & 0xFF) * a + 127) / 255; };
  return a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
}

// Divides back with rounding and caps at 255: 0x80800000 gives (128 × 255 + 64) / 128 = 255, so
// 0x80FF0000 round-trips. Zero alpha loses the colour and returns 0.
uint32_t Unpremultiply(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 0) return 0;
  auto ch = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a); };
  return a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
}

// Source-over of premultiplied `src` scaled by coverage onto `dst`.
uint32_t Over(uint32_t dst, uint32_t src, float coverage) {
  // Applied to alpha too: an opaque source at half coverage over a transparent pixel gives alpha
  // 255 × 0.5 = 127.5, rounded to 128.
  auto ch = [&](int shift) {
    float s = ((src >> shift) & 0xFF) * coverage;
    float d = (dst >> shift) & 0xFF;
    float sa = (src >> 24) * coverage / 255.0f;
    return static_cast<uint32_t>(std::lround(std::min(255.0f, s + d * (1 - sa))));
  };
  return ch(24) << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
}

bool InEllipse(const RectF& r, float x, float y) {
  // Empty or negative rectangles contain no point.
  if (r.width <= 0 || r.height <= 0) return false;
  float rx = r.width / 2, ry = r.height / 2;
  // Distances from the centre are scaled by the radii, so the test becomes the unit circle.
  float dx = (x - (r.x + rx)) / rx, dy = (y - (r.y + ry)) / ry;
  return dx * dx + dy * dy <= 1.0f;
}

bool InClip(const GDIPlusCanvas::Native& c, float x, float y) {
  // No clip set means every point passes; an empty clip lets nothing through.
  if (!c.clip) return true;
  return std::any_of(c.clip->begin(), c.clip->end(), [&](const RectF& r) { return InEllipse(r, x, y); });
}

constexpr int kSamples = 4;  // per axis

// Fraction of the pixel's samples inside `shape` and the clip.
template <typename Shape>
float Coverage(const GDIPlusCanvas::Native& c, int px, int py, Shape inside) {
  int hits = 0;
  for (int i = 0; i < kSamples; ++i) {
    for (int j = 0; j < kSamples; ++j) {
      // Sample points sit at 1/8, 3/8, 5/8 and 7/8 of the pixel on each axis, so coverage comes in
      // steps of 1/16.
      float x = px + (i + 0.5f) / kSamples, y = py + (j + 0.5f) / kSamples;
      if (inside(x, y) && InClip(c, x, y)) ++hits;
    }
  }
  return static_cast<float>(hits) / (kSamples * kSamples);
}

std::unique_ptr<GDIPlusBitmap> MakeBitmap(int w, int h) {
  auto s = std::make_shared<Surface>();
  s->width = w;
  s->height = h;
  // Zeroed, that is, fully transparent.
  s->pixels.assign(static_cast<size_t>(w) * h, 0);
  return std::make_unique<GDIPlusBitmap>(std::make_unique<GDIPlusBitmap::Native>(GDIPlusBitmap::Native{s}));
}

// Nearest-neighbour scaling: each target pixel's centre maps back into s, and the clip either
// draws a pixel fully or skips it, with no partial coverage.
void Blit(GDIPlusCanvas::Native& c, const Surface& src, const RectF& t, const RectF& s) {
  Surface& dst = *c.surface;
  if (t.width <= 0 || t.height <= 0) return;
  // Only target pixels touched by t and inside the surface are visited.
  int x0 = std::max(0, static_cast<int>(std::floor(t.x))), y0 = std::max(0, static_cast<int>(std::floor(t.y)));
  int x1 = std::min(dst.width, static_cast<int>(std::ceil(t.x + t.width)));
  int y1 = std::min(dst.height, static_cast<int>(std::ceil(t.y + t.height)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      float cx = x + 0.5f, cy = y + 0.5f;
      if (!InClip(c, cx, cy)) continue;
      // With t = {0, 0, 10, 10} and s = {0, 0, 5, 5}, pixel x = 3 has centre 3.5, which maps to
      // 3.5 / 10 × 5 = 1.75, source column 1.
      int sx = static_cast<int>(s.x + (cx - t.x) / t.width * s.width);
      int sy = static_cast<int>(s.y + (cy - t.y) / t.height * s.height);
      // Where the source rectangle reaches past the bitmap, those target pixels are left
      // untouched.
      if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
      uint32_t& d = dst.pixels[static_cast<size_t>(y) * dst.width + x];
      d = Over(d, src.pixels[static_cast<size_t>(sy) * src.width + sx], 1.0f);
    }
  }
}

}  // namespace

GDIPlusBitmap::GDIPlusBitmap(std::unique_ptr<Native> native) : native_(std::move(native)) {}
GDIPlusBitmap::~GDIPlusBitmap() = default;
// After Dispose every call reports Closed; the surface lives on while a canvas still shares it.
void GDIPlusBitmap::Dispose() { native_.reset(); }
kivo::Size GDIPlusBitmap::Size() const {
  return native_ ? kivo::Size{native_->surface->width, native_->surface->height} : kivo::Size{};
}
base::Result<uint32_t> GDIPlusBitmap::PixelAt(int x, int y) const {
  if (!native_) return base::Fail(Closed());
  const Surface& s = *native_->surface;
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) {
    return base::Fail(base::Error("kivo: pixel out of range", base::ErrorKind::kInvalidArgument));
  }
  // Answers in straight ARGB, converting from the stored premultiplied form.
  return Unpremultiply(s.pixels[static_cast<size_t>(y) * s.width + x]);
}

GDIPlusSolidBrush::GDIPlusSolidBrush(std::unique_ptr<Native> native) : native_(std::move(native)) {}
GDIPlusSolidBrush::~GDIPlusSolidBrush() = default;
void GDIPlusSolidBrush::Dispose() { native_.reset(); }
GDIPlusFont::GDIPlusFont(std::unique_ptr<Native> native) : native_(std::move(native)) {}
GDIPlusFont::~GDIPlusFont() = default;
void GDIPlusFont::Dispose() { native_.reset(); }
GDIPlusStringFormat::GDIPlusStringFormat(std::unique_ptr<Native> native) : native_(std::move(native)) {}
GDIPlusStringFormat::~GDIPlusStringFormat() = default;
void GDIPlusStringFormat::Dispose() { native_.reset(); }
base::Error GDIPlusStringFormat::SetAlign(int a) {
  if (!native_) return Closed();
  native_->align = a;
  return {};
}
base::Error GDIPlusStringFormat::SetLineAlign(int a) {
  if (!native_) return Closed();
  native_->line_align = a;
  return {};
}
GDIPlusPath::GDIPlusPath(std::unique_ptr<Native> native) : native_(std::move(native)) {}
GDIPlusPath::~GDIPlusPath() = default;
void GDIPlusPath::Dispose() { native_.reset(); }
base::Error GDIPlusPath::AddEllipse(const RectF& r) {
  if (!native_) return Closed();
  native_->ellipses.push_back(r);
  return {};
}

GDIPlusCanvas::GDIPlusCanvas(std::unique_ptr<Native> native) : native_(std::move(native)) {}
GDIPlusCanvas::~GDIPlusCanvas() = default;
void GDIPlusCanvas::Dispose() { native_.reset(); }

base::Error GDIPlusCanvas::ClearWithColor(uint32_t argb) {
  if (!native_) return Closed();
  Surface& s = *native_->surface;
  uint32_t p = Premultiply(argb);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      // Replaces rather than blends, and only where the pixel centre lies in the clip.
      if (InClip(*native_, x + 0.5f, y + 0.5f)) s.pixels[static_cast<size_t>(y) * s.width + x] = p;
    }
  }
  return {};
}
base::Error GDIPlusCanvas::SetPixelOffsetMode(int mode) {
  if (!native_) return Closed();
  native_->pixel_offset = mode;
  return {};
}
// Only checks that the canvas is live; the mode has no effect here.
base::Error GDIPlusCanvas::SetSmoothingMode(int) { return native_ ? base::Error() : Closed(); }
base::Error GDIPlusCanvas::SetCompositingMode(int) { return native_ ? base::Error() : Closed(); }
base::Error GDIPlusCanvas::SetTextRenderingHint(int) { return native_ ? base::Error() : Closed(); }
base::Error GDIPlusCanvas::SetInterpolationMode(int) { return native_ ? base::Error() : Closed(); }

base::Error GDIPlusCanvas::FillEllipse(GDIPlusSolidBrush& brush, const RectF& r) {
  if (!native_ || !brush.native()) return Closed();
  Surface& s = *native_->surface;
  uint32_t src = Premultiply(brush.native()->argb);
  // Visits every pixel of the surface, whatever the ellipse's size, at 16 samples each.
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      float cov = Coverage(*native_, x, y, [&](float fx, float fy) { return InEllipse(r, fx, fy); });
      if (cov <= 0) continue;
      uint32_t& d = s.pixels[static_cast<size_t>(y) * s.width + x];
      d = Over(d, src, cov);
    }
  }
  return {};
}

base::Error GDIPlusCanvas::DrawText(std::string_view, const RectF&, GDIPlusFont& font, GDIPlusStringFormat& format,
                                    GDIPlusSolidBrush& brush) {
  // Checks that every object is live and draws nothing.
  if (!native_ || !font.native() || !format.native() || !brush.native()) return Closed();
  return {};
}

base::Error GDIPlusCanvas::DrawGDIPlusBitmap(GDIPlusBitmap& bitmap, const RectF& t) {
  if (!native_ || !bitmap.native()) return Closed();
  const Surface& src = *bitmap.native()->surface;
  // The whole bitmap is the source rectangle.
  Blit(*native_, src, t, RectF{0, 0, static_cast<float>(src.width), static_cast<float>(src.height)});
  return {};
}

base::Error GDIPlusCanvas::DrawGDIPlusBitmapWithSourceRectangle(GDIPlusBitmap& bitmap, const RectF& t,
                                                                const RectF& s) {
  if (!native_ || !bitmap.native()) return Closed();
  Blit(*native_, *bitmap.native()->surface, t, s);
  return {};
}

base::Error GDIPlusCanvas::SetClipPath(GDIPlusPath& path, int) {
  if (!native_ || !path.native()) return Closed();
  // Copies the ellipses, so later AddEllipse calls on the path leave the clip unchanged; an empty
  // path clips everything away.
  native_->clip = path.native()->ellipses;
  return {};
}

base::Result<std::unique_ptr<GDIPlusBitmap>> NewGDIPlusMemoryBitmapWithPixelFormat(int w, int h, int format) {
  // Only the premultiplied 32-bit format is accepted, matching how pixels are stored.
  if (w <= 0 || h <= 0 || format != kPixelFormat32bppPARGB) {
    return base::Fail(base::Error("kivo: GDI+ CreateBitmapFromScan0 failed: status 2", base::ErrorKind::kInvalidArgument));
  }
  return MakeBitmap(w, h);
}

// Uncompressed 24- and 32-bit BMP only: the stand-in has no codecs.
base::Result<std::unique_ptr<GDIPlusBitmap>> NewGDIPlusBitmapFromStream(std::span<const uint8_t> d) {
  // BMP fields are little-endian.
  auto u32 = [&](size_t o) { return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8 | uint32_t(d[o + 2]) << 16 | uint32_t(d[o + 3]) << 24; };
  auto u16 = [&](size_t o) { return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8; };
  base::Error bad("kivo: GDI+ CreateBitmapFromStream failed: status 2", base::ErrorKind::kInvalidArgument);
  // 54 bytes is the 14-byte file header plus the 40-byte info header whose fields are read below.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return base::Fail(bad);
  uint32_t off = u32(10);
  // Width is at byte 18, height at 22 (negative for top-down rows), bit count at 28 and
  // compression at 30; pixel data starts at the offset stored at 10.
  int w = static_cast<int32_t>(u32(18)), h = static_cast<int32_t>(u32(22));
  uint32_t bpp = u16(28), comp = u32(30);
  bool top_down = h < 0;
  h = std::abs(h);
  // Compression 0 and 3 are both read as plain B, G, R (and A) bytes.
  if (w <= 0 || h <= 0 || (bpp != 24 && bpp != 32) || (comp != 0 && comp != 3)) return base::Fail(bad);
  // Rows are padded to 4 bytes: a 3-pixel 24-bit row is 9 bytes, stored in 12.
  size_t stride = ((static_cast<size_t>(w) * bpp / 8) + 3) & ~size_t{3};
  if (off + stride * h > d.size()) return base::Fail(bad);
  auto bmp = MakeBitmap(w, h);
  Surface& s = *bmp->native()->surface;
  for (int y = 0; y < h; ++y) {
    // A bottom-up file stores the bottom row first, so target row y reads file row h - 1 - y.
    size_t row = off + stride * static_cast<size_t>(top_down ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      size_t p = row + static_cast<size_t>(x) * bpp / 8;
      // 24-bit pixels are opaque.
      uint32_t a = bpp == 32 ? d[p + 3] : 0xFF;
      s.pixels[static_cast<size_t>(y) * w + x] = Premultiply(a << 24 | uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 1]) << 8 | d[p]);
    }
  }
  return bmp;
}

base::Result<std::unique_ptr<GDIPlusCanvas>> NewGDIPlusCanvasFromGDIPlusBitmap(GDIPlusBitmap& bitmap) {
  if (!bitmap.native()) return base::Fail(Closed());
  auto n = std::make_unique<GDIPlusCanvas::Native>();
  // Shares the bitmap's surface rather than copying it.
  n->surface = bitmap.native()->surface;
  return std::make_unique<GDIPlusCanvas>(std::move(n));
}

base::Result<std::unique_ptr<GDIPlusCanvas>> NewGDIPlusCanvasFromCanvas(Canvas& canvas) {
  auto surface = headless::SurfaceOf(canvas);
  // Null when the canvas has no headless surface behind it.
  if (!surface) return base::Fail(base::Error("kivo: GDI+ CreateFromHDC failed: status 2"));
  auto n = std::make_unique<GDIPlusCanvas::Native>();
  n->surface = std::move(surface);
  return std::make_unique<GDIPlusCanvas>(std::move(n));
}

base::Result<std::unique_ptr<GDIPlusSolidBrush>> NewGDIPlusSolidBrush(uint32_t argb) {
  return std::make_unique<GDIPlusSolidBrush>(std::make_unique<GDIPlusSolidBrush::Native>(GDIPlusSolidBrush::Native{argb}));
}
base::Result<std::unique_ptr<GDIPlusFont>> NewGDIPlusGenericFontSansSerif(int, int, float size) {
  return std::make_unique<GDIPlusFont>(std::make_unique<GDIPlusFont::Native>(GDIPlusFont::Native{size}));
}
base::Result<std::unique_ptr<GDIPlusStringFormat>> NewGDIPlusStringFormatWithFlags(int, int) {
  // Flags are ignored, and alignment starts at 0.
  return std::make_unique<GDIPlusStringFormat>(std::make_unique<GDIPlusStringFormat::Native>());
}
base::Result<std::unique_ptr<GDIPlusPath>> NewGDIPlusPath(int) {
  return std::make_unique<GDIPlusPath>(std::make_unique<GDIPlusPath::Native>());
}

}  // namespace orvane::kivo
