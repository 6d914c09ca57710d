// Owners for GDI+ flat-API objects and the one-time GDI+ start-up.
#pragma once

#include "base/win/windows_lean.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>

#include "base/error.h"

namespace orvane::kivo::win32 {

namespace gp = Gdiplus::DllExports;

// Starts GDI+ once per process; later calls give the first outcome.
[[nodiscard]] base::Error EnsureGdiplus();
// The error for a failed GDI+ call.
base::Error GdiplusError(const char* op, Gdiplus::GpStatus status);

struct GpImageDeleter {
  void operator()(Gdiplus::GpImage* p) const { gp::GdipDisposeImage(p); }
};
struct GpGraphicsDeleter {
  void operator()(Gdiplus::GpGraphics* p) const { gp::GdipDeleteGraphics(p); }
};
struct GpBrushDeleter {
  void operator()(Gdiplus::GpBrush* p) const { gp::GdipDeleteBrush(p); }
};
struct GpFontDeleter {
  void operator()(Gdiplus::GpFont* p) const { gp::GdipDeleteFont(p); }
};
struct GpFontFamilyDeleter {
  void operator()(Gdiplus::GpFontFamily* p) const { gp::GdipDeleteFontFamily(p); }
};
struct GpStringFormatDeleter {
  void operator()(Gdiplus::GpStringFormat* p) const { gp::GdipDeleteStringFormat(p); }
};
struct GpPathDeleter {
  void operator()(Gdiplus::GpPath* p) const { gp::GdipDeletePath(p); }
};

using UniqueGpBitmap = std::unique_ptr<Gdiplus::GpBitmap, GpImageDeleter>;
using UniqueGpGraphics = std::unique_ptr<Gdiplus::GpGraphics, GpGraphicsDeleter>;
using UniqueGpSolidFill = std::unique_ptr<Gdiplus::GpSolidFill, GpBrushDeleter>;
using UniqueGpFont = std::unique_ptr<Gdiplus::GpFont, GpFontDeleter>;
using UniqueGpFontFamily = std::unique_ptr<Gdiplus::GpFontFamily, GpFontFamilyDeleter>;
using UniqueGpStringFormat = std::unique_ptr<Gdiplus::GpStringFormat, GpStringFormatDeleter>;
using UniqueGpPath = std::unique_ptr<Gdiplus::GpPath, GpPathDeleter>;

// Owner of a COM interface pointer.
template <typename T>
struct ComReleaser {
  void operator()(T* p) const { p->Release(); }
};
template <typename T>
using UniqueCom = std::unique_ptr<T, ComReleaser<T>>;

}  // namespace orvane::kivo::win32
