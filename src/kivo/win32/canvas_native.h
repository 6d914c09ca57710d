// Win32 natives of Canvas, Font and Theme.
#pragma once

#include "base/win/windows_lean.h"

#include <uxtheme.h>

#include "base/win/scoped_handle.h"
#include "kivo/canvas.h"
#include "kivo/theme.h"

namespace orvane::kivo {

struct Canvas::Native {
  HDC hdc = nullptr;  // not owned
  HWND hwnd = nullptr;
  int dpi = 96;
};

struct Font::Native {
  base::win::UniqueGdiObject font;
  int height = 0;
  bool bold = false;
  HFONT hfont() const { return static_cast<HFONT>(font.get()); }
};

struct Theme::Native {
  struct Closer {
    void operator()(void* h) const { ::CloseThemeData(static_cast<HTHEME>(h)); }
  };
  std::unique_ptr<void, Closer> theme;  // null: visual styles are off
  int dpi = 96;
  HTHEME get() const { return static_cast<HTHEME>(theme.get()); }
};

}  // namespace orvane::kivo
