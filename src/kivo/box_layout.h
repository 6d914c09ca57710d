// Box layouts: children in a row (horizontal) or a column (vertical) with
// margins around them and spacing between them. Values are in 96-DPI units
// and scaled for the DPI of the window that shows them. Pure computation;
// any thread.
#pragma once

#include <vector>

#include "kivo/geometry.h"

namespace orvane::kivo {

enum class Orientation { kHorizontal, kVertical };

struct Margins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The toolkit's defaults for every box layout.
inline constexpr Margins kDefaultMargins{9, 9, 9, 9};
inline constexpr int kDefaultSpacing = 6;

struct BoxLayout {
  Orientation orientation = Orientation::kVertical;
  Margins margins = kDefaultMargins;
  int spacing = kDefaultSpacing;
};

// One child as the layout sees it: its minimum size in pixels, whether it
// takes a share of the space left along the main axis, and whether it keeps
// its minimum size across the main axis instead of filling it.
struct LayoutItem {
  Size min;
  bool grows = false;
  bool fixed_cross = false;
};

// Scales margins and spacing for `dpi`.
Margins ScaleMargins(const Margins& m, int dpi);

// The smallest size in pixels that holds `items` laid out by `layout` at `dpi`.
Size BoxMinSize(const BoxLayout& layout, const std::vector<LayoutItem>& items, int dpi);

// Places `items` in `area` (pixels): along the main axis each gets its
// minimum, and the space left is shared equally by the growing ones (with
// none growing it stays at the end); across it each fills the area inside
// the margins unless it keeps a fixed size (then it is centred).
std::vector<Rect> BoxPlace(const BoxLayout& layout, const std::vector<LayoutItem>& items, const Rect& area, int dpi);

}  // namespace orvane::kivo
