// Visual-style text for owner-drawn items. A theme is the visual-style data
// of one window class ("MENU" for menus). Where visual styles are off the
// text is measured and drawn with plain GDI instead, so callers need not
// care. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "kivo/canvas.h"
#include "kivo/geometry.h"

namespace orvane::kivo {

// Parts and DrawText flags the menus use.
inline constexpr int kMenuPartPopupItem = 14;
inline constexpr uint32_t kDrawTextSingleLine = 0x20;
inline constexpr uint32_t kDrawTextBottom = 0x08;
// Visual-style states of a popup item.
inline constexpr int kMenuStateNormal = 1;
inline constexpr int kMenuStateHot = 2;
inline constexpr int kMenuStateDisabled = 3;

class Theme {
 public:
  struct Native;  // backend-defined
  explicit Theme(std::unique_ptr<Native> native);
  ~Theme();
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;

  // The theme of `class_name` for `window` (null: the screen) at `dpi`.
  [[nodiscard]] static base::Result<std::unique_ptr<Theme>> Open(NativeWindow window, std::wstring_view class_name,
                                                                 int dpi);

  // Width and height of `text` (UTF-8) in pixels.
  [[nodiscard]] base::Result<Size> TextExtent(Canvas& canvas, Font& font, int part, int state, std::string_view text,
                                              uint32_t flags) const;
  // Draws `text` into `rect` with the text colour of the part and state.
  // `options` is reserved (0).
  [[nodiscard]] base::Error DrawText(Canvas& canvas, Font& font, int part, int state, std::string_view text,
                                     uint32_t flags, uint32_t options, const Rect& rect) const;

  Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace orvane::kivo
