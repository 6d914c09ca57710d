// GDI+ objects and canvas operations, with the values of the GDI+ interface.
// GDI+ is started on first use. Every operation returns an error when the
// GDI+ call fails; a disposed object gives a Closed error. Objects may be
// made on any thread and handed over; one object is used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/error.h"
#include "kivo/canvas.h"
#include "kivo/geometry.h"

namespace orvane::kivo {

inline constexpr int kPixelFormat32bppPARGB = 0xE200B;  // 925707
inline constexpr int kPixelOffsetModeNone = 3;
inline constexpr int kPixelOffsetModeHalf = 4;
inline constexpr int kSmoothingModeAntiAlias8x8 = 5;
inline constexpr int kCompositingModeSourceOver = 0;
inline constexpr int kTextRenderingHintClearTypeGridFit = 5;
inline constexpr int kInterpolationModeHighQualityBicubic = 7;
inline constexpr int kCombineModeReplace = 0;
inline constexpr int kFontStyleRegular = 0;
inline constexpr int kUnitPixel = 2;
inline constexpr int kStringAlignmentCenter = 1;
inline constexpr int kFillModeAlternate = 0;

class GDIPlusBitmap {
 public:
  struct Native;
  explicit GDIPlusBitmap(std::unique_ptr<Native> native);
  ~GDIPlusBitmap();
  GDIPlusBitmap(const GDIPlusBitmap&) = delete;
  GDIPlusBitmap& operator=(const GDIPlusBitmap&) = delete;

  // Width and height in pixels; zero after Dispose.
  kivo::Size Size() const;
  // The colour of one pixel as straight (not premultiplied) ARGB.
  [[nodiscard]] base::Result<uint32_t> PixelAt(int x, int y) const;
  void Dispose();
  Native* native() const { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

class GDIPlusSolidBrush {
 public:
  struct Native;
  explicit GDIPlusSolidBrush(std::unique_ptr<Native> native);
  ~GDIPlusSolidBrush();
  void Dispose();
  Native* native() const { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

class GDIPlusFont {
 public:
  struct Native;
  explicit GDIPlusFont(std::unique_ptr<Native> native);
  ~GDIPlusFont();
  void Dispose();
  Native* native() const { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

class GDIPlusStringFormat {
 public:
  struct Native;
  explicit GDIPlusStringFormat(std::unique_ptr<Native> native);
  ~GDIPlusStringFormat();
  [[nodiscard]] base::Error SetAlign(int alignment);
  [[nodiscard]] base::Error SetLineAlign(int alignment);
  void Dispose();
  Native* native() const { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

class GDIPlusPath {
 public:
  struct Native;
  explicit GDIPlusPath(std::unique_ptr<Native> native);
  ~GDIPlusPath();
  [[nodiscard]] base::Error AddEllipse(const RectF& rect);
  void Dispose();
  Native* native() const { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

class GDIPlusCanvas {
 public:
  struct Native;
  explicit GDIPlusCanvas(std::unique_ptr<Native> native);
  ~GDIPlusCanvas();
  GDIPlusCanvas(const GDIPlusCanvas&) = delete;
  GDIPlusCanvas& operator=(const GDIPlusCanvas&) = delete;

  [[nodiscard]] base::Error ClearWithColor(uint32_t argb);
  [[nodiscard]] base::Error SetPixelOffsetMode(int mode);
  [[nodiscard]] base::Error SetSmoothingMode(int mode);
  [[nodiscard]] base::Error SetCompositingMode(int mode);
  [[nodiscard]] base::Error SetTextRenderingHint(int hint);
  [[nodiscard]] base::Error SetInterpolationMode(int mode);
  // The ellipse inscribed in `rect`.
  [[nodiscard]] base::Error FillEllipse(GDIPlusSolidBrush& brush, const RectF& rect);
  // `text` is UTF-8.
  [[nodiscard]] base::Error DrawText(std::string_view text, const RectF& rect, GDIPlusFont& font,
                                     GDIPlusStringFormat& format, GDIPlusSolidBrush& brush);
  // The whole bitmap scaled into `target`.
  [[nodiscard]] base::Error DrawGDIPlusBitmap(GDIPlusBitmap& bitmap, const RectF& target);
  // The `source` part of the bitmap scaled into `target`.
  [[nodiscard]] base::Error DrawGDIPlusBitmapWithSourceRectangle(GDIPlusBitmap& bitmap, const RectF& target,
                                                                 const RectF& source);
  [[nodiscard]] base::Error SetClipPath(GDIPlusPath& path, int combine_mode);
  void Dispose();
  Native* native() const { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

[[nodiscard]] base::Result<std::unique_ptr<GDIPlusBitmap>> NewGDIPlusMemoryBitmapWithPixelFormat(int width, int height,
                                                                                                 int pixel_format);
// Decodes a picture held in memory (Win32: any format GDI+ decodes, read
// through a seekable COM stream over the bytes).
[[nodiscard]] base::Result<std::unique_ptr<GDIPlusBitmap>> NewGDIPlusBitmapFromStream(std::span<const uint8_t> data);
[[nodiscard]] base::Result<std::unique_ptr<GDIPlusCanvas>> NewGDIPlusCanvasFromGDIPlusBitmap(GDIPlusBitmap& bitmap);
// A GDI+ canvas drawing into a device-context canvas (owner-drawn items).
[[nodiscard]] base::Result<std::unique_ptr<GDIPlusCanvas>> NewGDIPlusCanvasFromCanvas(Canvas& canvas);
[[nodiscard]] base::Result<std::unique_ptr<GDIPlusSolidBrush>> NewGDIPlusSolidBrush(uint32_t argb);
[[nodiscard]] base::Result<std::unique_ptr<GDIPlusFont>> NewGDIPlusGenericFontSansSerif(int style, int unit,
                                                                                       float size);
[[nodiscard]] base::Result<std::unique_ptr<GDIPlusStringFormat>> NewGDIPlusStringFormatWithFlags(int flags,
                                                                                               int language);
[[nodiscard]] base::Result<std::unique_ptr<GDIPlusPath>> NewGDIPlusPath(int fill_mode);

}  // namespace orvane::kivo
