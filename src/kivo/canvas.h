// Device-context drawing surfaces and GDI fonts, as handed to owner-draw
// handlers. A canvas has a DPI: its window's, else its own. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::kivo {

// A native window handle (HWND on Windows, null in the headless build).
using NativeWindow = void*;

class Canvas {
 public:
  struct Native;  // backend-defined
  explicit Canvas(std::unique_ptr<Native> native);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int DPI() const;
  Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};

// A GDI font.
class Font {
 public:
  struct Native;  // backend-defined
  explicit Font(std::unique_ptr<Native> native);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The system's menu font at `dpi`, optionally bold.
  [[nodiscard]] static base::Result<std::unique_ptr<Font>> MenuFont(int dpi, bool bold);
  // Pixel height of the font's cell.
  int PixelHeight() const;
  bool Bold() const;
  Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace orvane::kivo
