/*
 * Implements the Win32 side of Canvas, Font and Theme. Fonts come from the system's menu font,
 * scaled to a DPI. Text is measured and drawn through a visual-styles theme handle when one was
 * opened, and through plain GDI DrawText when it was not. TextExtent and DrawText select the Font
 * into the Canvas's DC only for the length of the call and then put the previous font back.
 * Theme::Open succeeds even with visual styles off, and the null handle it stores is what sends
 * later calls down the GDI path.
 */
#include <string>

#include "base/utf.h"
#include "kivo/ui_thread.h"
#include "kivo/win32/canvas_native.h"
#include "kivo/win32/dpi.h"

namespace orvane::kivo {
namespace {

// Restores the DC's previous font when it goes.
class SelectFont {
 public:
  // Keeps the object that SelectObject returns so the destructor can select it back; the DC must
  // outlive this object.
  SelectFont(HDC hdc, HFONT font) : hdc_(hdc), old_(::SelectObject(hdc, font)) {}
  ~SelectFont() { ::SelectObject(hdc_, old_); }

 private:
  HDC hdc_;
  HGDIOBJ old_;
};

// Colours for the unthemed path only; any state other than hot or disabled draws as normal menu
// text.
COLORREF TextColorForState(int state) {
  switch (state) {
    case kMenuStateHot:
      return ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    case kMenuStateDisabled:
      return ::GetSysColor(COLOR_GRAYTEXT);
    default:
      return ::GetSysColor(COLOR_MENUTEXT);
  }
}

}  // namespace

Canvas::Canvas(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Canvas::~Canvas() = default;
// A canvas bound to a window asks that window's DPI on every call, so it follows the window
// between monitors; without a window it uses the DPI stored at creation.
int Canvas::DPI() const { return native_->hwnd ? win32::DpiForWindow(native_->hwnd) : native_->dpi; }

Font::Font(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Font::~Font() = default;
int Font::PixelHeight() const { return native_->height; }
bool Font::Bold() const { return native_->bold; }

base::Result<std::unique_ptr<Font>> Font::MenuFont(int dpi, bool bold) {
  CheckUiThread();
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  using Fn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  // Looked up at run time and cached in a function static; where it is missing, the unscaled
  // SystemParametersInfoW call below is used instead.
  static const Fn for_dpi = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
  bool scaled = false;
  // The per-DPI call returns metrics already scaled for `dpi`, so `scaled` stops the height from
  // being scaled a second time.
  if (for_dpi && for_dpi(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0, static_cast<UINT>(dpi))) {
    scaled = true;
  } else if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    return base::Fail(base::Error("kivo: SystemParametersInfo(SPI_GETNONCLIENTMETRICS) failed"));
  }
  LOGFONTW lf = ncm.lfMenuFont;
  // The plain call gives metrics at the system DPI, so the height is scaled by dpi over system
  // DPI: -12 at system 96 becomes -18 at 144.
  if (!scaled) lf.lfHeight = ::MulDiv(lf.lfHeight, dpi, win32::SystemDpi());
  if (bold) lf.lfWeight = FW_BOLD;
  HFONT font = ::CreateFontIndirectW(&lf);
  if (!font) return base::Fail(base::Error("kivo: CreateFontIndirect failed"));
  auto native = std::make_unique<Font::Native>();
  native->font.reset(font);
  // A LOGFONT height may be negative (character height) or positive (cell height); the magnitude
  // is stored either way.
  native->height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  native->bold = bold;
  return std::make_unique<Font>(std::move(native));
}

Theme::Theme(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Theme::~Theme() = default;

base::Result<std::unique_ptr<Theme>> Theme::Open(NativeWindow window, std::wstring_view class_name, int dpi) {
  CheckUiThread();
  auto native = std::make_unique<Theme::Native>();
  native->dpi = dpi;
  std::wstring name(class_name);
  using Fn = HTHEME(WINAPI*)(HWND, LPCWSTR, UINT);
  HMODULE uxtheme = ::GetModuleHandleW(L"uxtheme.dll");
  // The static makes the first call's lookup decide for every later call in the process.
  static const Fn for_dpi = uxtheme ? reinterpret_cast<Fn>(reinterpret_cast<void*>(
                                          ::GetProcAddress(uxtheme, "OpenThemeDataForDpi")))
                                    : nullptr;
  HWND hwnd = static_cast<HWND>(window);
  HTHEME theme = nullptr;
  // With visual styles off, no theme is opened and a null handle is stored, so Open still succeeds
  // and drawing falls back to GDI.
  if (::IsAppThemed()) {
    theme = for_dpi ? for_dpi(hwnd, name.c_str(), static_cast<UINT>(dpi)) : ::OpenThemeData(hwnd, name.c_str());
  }
  native->theme.reset(theme);
  return std::make_unique<Theme>(std::move(native));
}

base::Result<Size> Theme::TextExtent(Canvas& canvas, Font& font, int part, int state, std::string_view text,
                                     uint32_t flags) const {
  CheckUiThread();
  std::wstring wide = base::Utf8ToWide(text);
  HDC hdc = canvas.native().hdc;
  SelectFont select(hdc, font.native().hfont());
  RECT rc{0, 0, 0, 0};
  // A theme measures with its part and state; without one, DT_CALCRECT grows the empty rectangle
  // to fit the text under the given flags.
  if (native_->get()) {
    if (FAILED(::GetThemeTextExtent(native_->get(), hdc, part, state, wide.c_str(), static_cast<int>(wide.size()),
                                    flags, nullptr, &rc))) {
      return base::Fail(base::Error("kivo: GetThemeTextExtent failed"));
    }
  } else if (!::DrawTextW(hdc, wide.c_str(), static_cast<int>(wide.size()), &rc, flags | DT_CALCRECT)) {
    return base::Fail(base::Error("kivo: DrawText(DT_CALCRECT) failed"));
  }
  return Size{rc.right - rc.left, rc.bottom - rc.top};
}

base::Error Theme::DrawText(Canvas& canvas, Font& font, int part, int state, std::string_view text, uint32_t flags,
                            uint32_t options, const Rect& r) const {
  CheckUiThread();
  std::wstring wide = base::Utf8ToWide(text);
  HDC hdc = canvas.native().hdc;
  SelectFont select(hdc, font.native().hfont());
  RECT rc{r.x, r.y, r.x + r.width, r.y + r.height};
  // The transparent background leaves what is already drawn under the text; the old mode is
  // restored on every path, failures included.
  int old_mode = ::SetBkMode(hdc, TRANSPARENT);
  base::Error err;
  if (native_->get()) {
    if (FAILED(::DrawThemeText(native_->get(), hdc, part, state, wide.c_str(), static_cast<int>(wide.size()), flags,
                               0, &rc))) {
      err = base::Error("kivo: DrawThemeText failed");
    }
  } else {
    // The state chooses a system text colour, which is restored after drawing.
    COLORREF old_color = ::SetTextColor(hdc, TextColorForState(state));
    if (!::DrawTextW(hdc, wide.c_str(), static_cast<int>(wide.size()), &rc, flags)) {
      err = base::Error("kivo: DrawText failed");
    }
    ::SetTextColor(hdc, old_color);
  }
  ::SetBkMode(hdc, old_mode);
  return err;
}

}  // namespace orvane::kivo
