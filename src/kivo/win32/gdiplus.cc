/*
 * Wraps GDI+ flat-API objects (bitmaps, brushes, fonts, string formats, paths and drawing
 * surfaces) in kivo classes. Each class holds a Native struct owning one GDI+ handle with its
 * deleter, and Dispose frees that handle early. From then on every method answers with the kClosed
 * error, and any draw call whose target or operand is disposed fails the same way. The New
 * functions start GDI+ through EnsureGdiplus, create the handle and wrap it. Every GDI+ status
 * passes through Check, so anything other than Ok becomes an error naming the call and the status
 * number.
 */
#include "kivo/gdiplus.h"

#include <mutex>
#include <string>

#include "base/format.h"
#include "base/utf.h"
#include "kivo/win32/canvas_native.h"
#include "kivo/win32/gdiplus_owners.h"

namespace orvane::kivo {

using namespace win32;

// One Native struct per wrapper class; each owns exactly one GDI+ handle, freed when the struct is
// destroyed.
struct GDIPlusBitmap::Native {
  UniqueGpBitmap bitmap;
};
struct GDIPlusSolidBrush::Native {
  UniqueGpSolidFill brush;
};
struct GDIPlusFont::Native {
  UniqueGpFont font;
};
struct GDIPlusStringFormat::Native {
  UniqueGpStringFormat format;
};
struct GDIPlusPath::Native {
  UniqueGpPath path;
};
struct GDIPlusCanvas::Native {
  UniqueGpGraphics graphics;
};

namespace win32 {

base::Error GdiplusError(const char* op, Gdiplus::GpStatus status) {
  // The status is reported as its number, for example "kivo: GDI+ DrawString failed: status 2".
  return base::Errorf("kivo: GDI+ %s failed: status %d", op, static_cast<int>(status));
}

base::Error EnsureGdiplus() {
  // once and status are function statics, so GDI+ starts once per process and a failed start is
  // never retried: every later call gets the same error.
  static std::once_flag once;
  static Gdiplus::GpStatus status = Gdiplus::Ok;
  std::call_once(once, [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // Never shut down: GDI+ objects may live until the process ends.
    status = Gdiplus::GdiplusStartup(&token, &input, nullptr);
  });
  if (status != Gdiplus::Ok) return GdiplusError("GdiplusStartup", status);
  return {};
}

}  // namespace win32

namespace {

// Uses ErrorKind::kClosed so callers can tell use after Dispose apart from a GDI+ failure.
base::Error Closed() { return base::Error("kivo: GDI+ object is disposed", base::ErrorKind::kClosed); }

// Maps Gdiplus::Ok to an empty error and any other status to GdiplusError.
base::Error Check(const char* op, Gdiplus::GpStatus status) {
  if (status != Gdiplus::Ok) return GdiplusError(op, status);
  return {};
}

}  // namespace

GDIPlusBitmap::GDIPlusBitmap(std::unique_ptr<Native> native) : native_(std::move(native)) {}
GDIPlusBitmap::~GDIPlusBitmap() = default;
// Frees the handle at once instead of at destruction; calling it again does nothing because the
// pointer is already null.
void GDIPlusBitmap::Dispose() { native_.reset(); }

// A disposed bitmap reports 0x0. The statuses of the two queries are not checked, so a failing
// query leaves that side at 0.
kivo::Size GDIPlusBitmap::Size() const {
  if (!native_) return {};
  UINT w = 0, h = 0;
  gp::GdipGetImageWidth(native_->bitmap.get(), &w);
  gp::GdipGetImageHeight(native_->bitmap.get(), &h);
  return {static_cast<int>(w), static_cast<int>(h)};
}

// Returns the pixel as a 32-bit ARGB value; coordinates that GDI+ rejects come back as a
// BitmapGetPixel error.
base::Result<uint32_t> GDIPlusBitmap::PixelAt(int x, int y) const {
  if (!native_) return base::Fail(Closed());
  Gdiplus::ARGB argb = 0;
  if (base::Error err = Check("BitmapGetPixel", gp::GdipBitmapGetPixel(native_->bitmap.get(), x, y, &argb))) {
    return base::Fail(err);
  }
  return static_cast<uint32_t>(argb);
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

// The integer is cast straight to StringAlignment; only GDI+ checks its range.
base::Error GDIPlusStringFormat::SetAlign(int alignment) {
  if (!native_) return Closed();
  return Check("SetStringFormatAlign",
               gp::GdipSetStringFormatAlign(native_->format.get(), static_cast<Gdiplus::StringAlignment>(alignment)));
}

base::Error GDIPlusStringFormat::SetLineAlign(int alignment) {
  if (!native_) return Closed();
  return Check("SetStringFormatLineAlign", gp::GdipSetStringFormatLineAlign(
                                               native_->format.get(), static_cast<Gdiplus::StringAlignment>(alignment)));
}

GDIPlusPath::GDIPlusPath(std::unique_ptr<Native> native) : native_(std::move(native)) {}
GDIPlusPath::~GDIPlusPath() = default;
void GDIPlusPath::Dispose() { native_.reset(); }

// Adds an ellipse bounded by r to the path, for example for use with SetClipPath.
base::Error GDIPlusPath::AddEllipse(const RectF& r) {
  if (!native_) return Closed();
  return Check("AddPathEllipse", gp::GdipAddPathEllipse(native_->path.get(), r.x, r.y, r.width, r.height));
}

GDIPlusCanvas::GDIPlusCanvas(std::unique_ptr<Native> native) : native_(std::move(native)) {}
GDIPlusCanvas::~GDIPlusCanvas() = default;
void GDIPlusCanvas::Dispose() { native_.reset(); }

base::Error GDIPlusCanvas::ClearWithColor(uint32_t argb) {
  if (!native_) return Closed();
  return Check("GraphicsClear", gp::GdipGraphicsClear(native_->graphics.get(), argb));
}

// Like the other mode setters below, the integer is cast directly to the GDI+ enum and any range
// check is left to GDI+.
base::Error GDIPlusCanvas::SetPixelOffsetMode(int mode) {
  if (!native_) return Closed();
  return Check("SetPixelOffsetMode",
               gp::GdipSetPixelOffsetMode(native_->graphics.get(), static_cast<Gdiplus::PixelOffsetMode>(mode)));
}

base::Error GDIPlusCanvas::SetSmoothingMode(int mode) {
  if (!native_) return Closed();
  return Check("SetSmoothingMode",
               gp::GdipSetSmoothingMode(native_->graphics.get(), static_cast<Gdiplus::SmoothingMode>(mode)));
}

base::Error GDIPlusCanvas::SetCompositingMode(int mode) {
  if (!native_) return Closed();
  return Check("SetCompositingMode",
               gp::GdipSetCompositingMode(native_->graphics.get(), static_cast<Gdiplus::CompositingMode>(mode)));
}

base::Error GDIPlusCanvas::SetTextRenderingHint(int hint) {
  if (!native_) return Closed();
  return Check("SetTextRenderingHint",
               gp::GdipSetTextRenderingHint(native_->graphics.get(), static_cast<Gdiplus::TextRenderingHint>(hint)));
}

base::Error GDIPlusCanvas::SetInterpolationMode(int mode) {
  if (!native_) return Closed();
  return Check("SetInterpolationMode", gp::GdipSetInterpolationMode(
                                           native_->graphics.get(), static_cast<Gdiplus::InterpolationMode>(mode)));
}

base::Error GDIPlusCanvas::FillEllipse(GDIPlusSolidBrush& brush, const RectF& r) {
  // A disposed canvas and a disposed brush both give the same Closed error.
  if (!native_ || !brush.native()) return Closed();
  return Check("FillEllipse", gp::GdipFillEllipse(native_->graphics.get(), brush.native()->brush.get(), r.x, r.y,
                                                  r.width, r.height));
}

base::Error GDIPlusCanvas::DrawText(std::string_view text, const RectF& r, GDIPlusFont& font,
                                    GDIPlusStringFormat& format, GDIPlusSolidBrush& brush) {
  if (!native_ || !font.native() || !format.native() || !brush.native()) return Closed();
  // GDI+ takes UTF-16, and the length is passed explicitly so the text is not cut at an embedded
  // terminator.
  std::wstring wide = base::Utf8ToWide(text);
  Gdiplus::RectF layout(r.x, r.y, r.width, r.height);
  return Check("DrawString",
               gp::GdipDrawString(native_->graphics.get(), wide.c_str(), static_cast<INT>(wide.size()),
                                  font.native()->font.get(), &layout, format.native()->format.get(),
                                  brush.native()->brush.get()));
}

// Scales the whole bitmap into the target rectangle t.
base::Error GDIPlusCanvas::DrawGDIPlusBitmap(GDIPlusBitmap& bitmap, const RectF& t) {
  if (!native_ || !bitmap.native()) return Closed();
  return Check("DrawImageRect", gp::GdipDrawImageRect(native_->graphics.get(), bitmap.native()->bitmap.get(), t.x,
                                                      t.y, t.width, t.height));
}

// s is the source rectangle in bitmap pixels (UnitPixel), scaled into t; no image attributes and
// no abort callback are passed.
base::Error GDIPlusCanvas::DrawGDIPlusBitmapWithSourceRectangle(GDIPlusBitmap& bitmap, const RectF& t,
                                                                const RectF& s) {
  if (!native_ || !bitmap.native()) return Closed();
  return Check("DrawImageRectRect",
               gp::GdipDrawImageRectRect(native_->graphics.get(), bitmap.native()->bitmap.get(), t.x, t.y, t.width,
                                         t.height, s.x, s.y, s.width, s.height, Gdiplus::UnitPixel, nullptr,
                                         nullptr, nullptr));
}

// combine_mode decides how the path merges with the current clip, and it is cast to CombineMode
// unchecked.
base::Error GDIPlusCanvas::SetClipPath(GDIPlusPath& path, int combine_mode) {
  if (!native_ || !path.native()) return Closed();
  return Check("SetClipPath", gp::GdipSetClipPath(native_->graphics.get(), path.native()->path.get(),
                                                  static_cast<Gdiplus::CombineMode>(combine_mode)));
}

// With a null scan0 and a stride of 0, GDI+ allocates and owns the pixel memory of the new bitmap.
base::Result<std::unique_ptr<GDIPlusBitmap>> NewGDIPlusMemoryBitmapWithPixelFormat(int width, int height,
                                                                                   int pixel_format) {
  if (base::Error err = EnsureGdiplus()) return base::Fail(err);
  Gdiplus::GpBitmap* bmp = nullptr;
  if (base::Error err = Check("CreateBitmapFromScan0", gp::GdipCreateBitmapFromScan0(
                                                           width, height, 0, pixel_format, nullptr, &bmp))) {
    return base::Fail(err);
  }
  return std::make_unique<GDIPlusBitmap>(std::make_unique<GDIPlusBitmap::Native>(UniqueGpBitmap(bmp)));
}

base::Result<std::unique_ptr<GDIPlusBitmap>> NewGDIPlusBitmapFromStream(std::span<const uint8_t> data) {
  if (base::Error err = EnsureGdiplus()) return base::Fail(err);
  // GlobalAlloc is asked for at least one byte, so empty input still gets a real memory block.
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, data.size() ? data.size() : 1);
  if (!mem) return base::Fail(base::Error("kivo: GlobalAlloc failed"));
  // If the block cannot be locked the bytes are not copied, and the error shows up later when the
  // image is decoded.
  if (void* p = ::GlobalLock(mem)) {
    if (!data.empty()) memcpy(p, data.data(), data.size());
    ::GlobalUnlock(mem);
  }
  IStream* raw = nullptr;
  // The stream owns the memory (fDeleteOnRelease) from here on.
  if (FAILED(::CreateStreamOnHGlobal(mem, TRUE, &raw))) {
    ::GlobalFree(mem);
    return base::Fail(base::Error("kivo: CreateStreamOnHGlobal failed"));
  }
  // The stream is released when this function returns.
  UniqueCom<IStream> stream(raw);
  ULARGE_INTEGER size;
  size.QuadPart = data.size();
  // A stream on an HGLOBAL takes its size from the block, which can be larger than requested (and
  // is 1 for empty input); SetSize makes it exactly data.size() so the decoder sees only the real
  // bytes.
  stream->SetSize(size);
  Gdiplus::GpBitmap* bmp = nullptr;
  if (base::Error err = Check("CreateBitmapFromStream", gp::GdipCreateBitmapFromStream(stream.get(), &bmp))) {
    return base::Fail(err);
  }
  return std::make_unique<GDIPlusBitmap>(std::make_unique<GDIPlusBitmap::Native>(UniqueGpBitmap(bmp)));
}

// Does not call EnsureGdiplus: a live bitmap could only have been made after GDI+ started.
base::Result<std::unique_ptr<GDIPlusCanvas>> NewGDIPlusCanvasFromGDIPlusBitmap(GDIPlusBitmap& bitmap) {
  if (!bitmap.native()) return base::Fail(Closed());
  Gdiplus::GpGraphics* g = nullptr;
  if (base::Error err = Check("GetImageGraphicsContext",
                              gp::GdipGetImageGraphicsContext(bitmap.native()->bitmap.get(), &g))) {
    return base::Fail(err);
  }
  return std::make_unique<GDIPlusCanvas>(std::make_unique<GDIPlusCanvas::Native>(UniqueGpGraphics(g)));
}

base::Result<std::unique_ptr<GDIPlusCanvas>> NewGDIPlusCanvasFromCanvas(Canvas& canvas) {
  if (base::Error err = EnsureGdiplus()) return base::Fail(err);
  Gdiplus::GpGraphics* g = nullptr;
  // Draws onto the device context of an existing kivo Canvas.
  if (base::Error err = Check("CreateFromHDC", gp::GdipCreateFromHDC(canvas.native().hdc, &g))) {
    return base::Fail(err);
  }
  return std::make_unique<GDIPlusCanvas>(std::make_unique<GDIPlusCanvas::Native>(UniqueGpGraphics(g)));
}

// argb is the packed 32-bit colour GDI+ takes, alpha in the top byte.
base::Result<std::unique_ptr<GDIPlusSolidBrush>> NewGDIPlusSolidBrush(uint32_t argb) {
  if (base::Error err = EnsureGdiplus()) return base::Fail(err);
  Gdiplus::GpSolidFill* brush = nullptr;
  if (base::Error err = Check("CreateSolidFill", gp::GdipCreateSolidFill(argb, &brush))) return base::Fail(err);
  return std::make_unique<GDIPlusSolidBrush>(std::make_unique<GDIPlusSolidBrush::Native>(UniqueGpSolidFill(brush)));
}

// style and unit are passed through to GDI+, unit after a cast to Gdiplus::Unit; size is in that
// unit.
base::Result<std::unique_ptr<GDIPlusFont>> NewGDIPlusGenericFontSansSerif(int style, int unit, float size) {
  if (base::Error err = EnsureGdiplus()) return base::Fail(err);
  Gdiplus::GpFontFamily* generic = nullptr;
  Gdiplus::GpFontFamily* family_raw = nullptr;
  // Any status other than Ok or FontFamilyNotFound skips both branches and ends in the error
  // below.
  Gdiplus::GpStatus status = gp::GdipGetGenericFontFamilySansSerif(&generic);
  if (status == Gdiplus::Ok) {
    // A private copy, so deleting it never touches the shared generic family.
    if (base::Error err = Check("CloneFontFamily", gp::GdipCloneFontFamily(generic, &family_raw))) {
      return base::Fail(err);
    }
  } else if (status == Gdiplus::FontFamilyNotFound) {
    // The generic family is a fixed face name that a system without it
    // (Wine's default fonts) cannot give; any installed sans serif will do.
    for (const wchar_t* name : {L"Segoe UI", L"Tahoma", L"Arial", L"DejaVu Sans"}) {
      // Takes the first name that exists, in the order listed.
      if (gp::GdipCreateFontFamilyFromName(name, nullptr, &family_raw) == Gdiplus::Ok) break;
      // Cleared after each failed try, so a null family_raw after the loop means no name was
      // found.
      family_raw = nullptr;
    }
  }
  // The error carries the status of the generic-family lookup, so a failed fallback is reported as
  // FontFamilyNotFound.
  if (!family_raw) return base::Fail(GdiplusError("GetGenericFontFamilySansSerif", status));
  // The family is only needed to create the font and is deleted when this function returns.
  UniqueGpFontFamily family(family_raw);
  Gdiplus::GpFont* font = nullptr;
  if (base::Error err = Check("CreateFont", gp::GdipCreateFont(family.get(), size, style,
                                                               static_cast<Gdiplus::Unit>(unit), &font))) {
    return base::Fail(err);
  }
  return std::make_unique<GDIPlusFont>(std::make_unique<GDIPlusFont::Native>(UniqueGpFont(font)));
}

base::Result<std::unique_ptr<GDIPlusStringFormat>> NewGDIPlusStringFormatWithFlags(int flags, int language) {
  if (base::Error err = EnsureGdiplus()) return base::Fail(err);
  Gdiplus::GpStringFormat* format = nullptr;
  // language is narrowed to a LANGID for GDI+.
  if (base::Error err = Check("CreateStringFormat", gp::GdipCreateStringFormat(flags, static_cast<LANGID>(language),
                                                                               &format))) {
    return base::Fail(err);
  }
  return std::make_unique<GDIPlusStringFormat>(
      std::make_unique<GDIPlusStringFormat::Native>(UniqueGpStringFormat(format)));
}

base::Result<std::unique_ptr<GDIPlusPath>> NewGDIPlusPath(int fill_mode) {
  if (base::Error err = EnsureGdiplus()) return base::Fail(err);
  Gdiplus::GpPath* path = nullptr;
  // fill_mode is cast to FillMode and decides how overlapping figures in the path are filled.
  if (base::Error err = Check("CreatePath", gp::GdipCreatePath(static_cast<Gdiplus::FillMode>(fill_mode), &path))) {
    return base::Fail(err);
  }
  return std::make_unique<GDIPlusPath>(std::make_unique<GDIPlusPath::Native>(UniqueGpPath(path)));
}

}  // namespace orvane::kivo
