// Owner-drawn menu items. The toolkit asks the handler for the size of the
// content and lets it paint the content rectangle; it adds its own margins,
// gutter and check column and paints the background, gutter and check mark
// itself. Handlers run on the UI thread, inside the menu's own loop.
#pragma once

#include <cstdint>

#include "kivo/canvas.h"
#include "kivo/geometry.h"
#include "kivo/theme.h"

namespace orvane::kivo {

class Action;

// Bits of DrawContext::State (the values of the Win32 ODS_ flags).
inline constexpr uint32_t kDrawStateSelected = 0x0001;
inline constexpr uint32_t kDrawStateGrayed = 0x0002;
inline constexpr uint32_t kDrawStateDisabled = 0x0004;
inline constexpr uint32_t kDrawStateChecked = 0x0008;

struct MeasureContext {
  kivo::Theme* Theme = nullptr;  // null when the menu has no visual style
  NativeWindow Window = nullptr;
  kivo::Canvas* Canvas = nullptr;
  kivo::Font* NormalFont = nullptr;
  kivo::Font* BoldFont = nullptr;
  kivo::Font* ThemeFont = nullptr;
  int Padding = 0;  // pixels between the image column and the content
};

struct DrawContext {
  kivo::Action* Action = nullptr;
  uint32_t State = 0;
  kivo::Theme* Theme = nullptr;
  int ThemeStateID = kMenuStateNormal;
  NativeWindow Window = nullptr;
  kivo::Canvas* Canvas = nullptr;
  kivo::Font* NormalFont = nullptr;
  kivo::Font* BoldFont = nullptr;
  kivo::Font* ThemeFont = nullptr;
  Rect Rectangle;  // the content rectangle, pixels
  int Padding = 0;
};

class OwnerDrawHandler {
 public:
  virtual ~OwnerDrawHandler() = default;
  // Width and height of the content in pixels.
  virtual Size OnMeasure(Action& action, MeasureContext& context) = 0;
  // Paints the content rectangle.
  virtual void OnDraw(Action& action, DrawContext& context) = 0;
};

}  // namespace orvane::kivo
