/*
 * Gives Canvas, Font and Theme fixed in-memory backings so layout code can run without a real
 * screen. Fonts carry only a DPI-scaled height and a bold flag. Theme measures text from those two
 * values and draws nothing. A surface canvas owns a shared pixel buffer that GDI+ canvases made
 * from it draw into. MenuFont, Theme::Open, TextExtent and DrawText check that they run on the UI
 * thread.
 */
#include <memory>

#include "base/utf.h"
#include "kivo/canvas.h"
#include "kivo/geometry.h"
#include "kivo/headless/surface.h"
#include "kivo/theme.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

struct Canvas::Native {
  int dpi = 96;
  std::shared_ptr<headless::Surface> surface;  // what a GDI+ canvas on it draws into
};
struct Font::Native {
  int height = 12;
  bool bold = false;
};
struct Theme::Native {
  int dpi = 96;
};

Canvas::Canvas(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Canvas::~Canvas() = default;
int Canvas::DPI() const { return native_->dpi; }

Font::Font(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Font::~Font() = default;
int Font::PixelHeight() const { return native_->height; }
bool Font::Bold() const { return native_->bold; }

base::Result<std::unique_ptr<Font>> Font::MenuFont(int dpi, bool bold) {
  CheckUiThread();
  auto native = std::make_unique<Font::Native>();
  native->height = ScaleForDpi(12, dpi);
  native->bold = bold;
  return std::make_unique<Font>(std::move(native));
}

Theme::Theme(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Theme::~Theme() = default;

base::Result<std::unique_ptr<Theme>> Theme::Open(NativeWindow, std::wstring_view, int dpi) {
  CheckUiThread();
  auto native = std::make_unique<Theme::Native>();
  native->dpi = dpi;
  return std::make_unique<Theme>(std::move(native));
}

// A fixed-pitch model of text: deterministic sizes for tests.
base::Result<Size> Theme::TextExtent(Canvas&, Font& font, int, int, std::string_view text, uint32_t) const {
  CheckUiThread();
  int h = font.PixelHeight();
  // Each UTF-16 unit advances half the height, plus one when bold, and the line is a quarter
  // taller than the font; a 12-pixel bold font measures "abc" as 3 × 7 by 15.
  int advance = h / 2 + (font.Bold() ? 1 : 0);
  int units = static_cast<int>(base::Utf8ToUtf16(text).size());
  return Size{units * advance, h + h / 4};
}

base::Error Theme::DrawText(Canvas&, Font&, int, int, std::string_view, uint32_t, uint32_t, const Rect&) const {
  CheckUiThread();
  return {};
}

namespace headless {
// A canvas for owner-draw contexts at `dpi`, backed by a `width` × `height` surface.
std::unique_ptr<Canvas> NewSurfaceCanvas(int dpi, int width, int height) {
  auto native = std::make_unique<Canvas::Native>();
  native->dpi = dpi;
  native->surface = std::make_shared<Surface>();
  native->surface->width = width;
  native->surface->height = height;
  native->surface->pixels.assign(static_cast<size_t>(width) * height, 0);
  return std::make_unique<Canvas>(std::move(native));
}
// Null for a canvas whose native part has no surface; NewGDIPlusCanvasFromCanvas reports that as
// an error.
std::shared_ptr<Surface> SurfaceOf(Canvas& canvas) { return canvas.native().surface; }
}  // namespace headless

}  // namespace orvane::kivo
