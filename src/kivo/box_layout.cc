/*
 * Computes box layout geometry from item minimums without touching any window. BoxMinSize sums the
 * main-axis minimums plus spacing, takes the largest cross minimum, and adds the DPI-scaled
 * margins. BoxPlace gives the main-axis space left after fixed items and spacing to growing items
 * in equal shares, then places every item in order.
 */
#include "kivo/box_layout.h"

#include <algorithm>

namespace orvane::kivo {

Margins ScaleMargins(const Margins& m, int dpi) {
  return {ScaleForDpi(m.left, dpi), ScaleForDpi(m.top, dpi), ScaleForDpi(m.right, dpi), ScaleForDpi(m.bottom, dpi)};
}

namespace {

bool Horizontal(const BoxLayout& l) { return l.orientation == Orientation::kHorizontal; }
int Main(const BoxLayout& l, const Size& s) { return Horizontal(l) ? s.width : s.height; }
int Cross(const BoxLayout& l, const Size& s) { return Horizontal(l) ? s.height : s.width; }

}  // namespace

Size BoxMinSize(const BoxLayout& layout, const std::vector<LayoutItem>& items, int dpi) {
  const Margins m = ScaleMargins(layout.margins, dpi);
  const int spacing = ScaleForDpi(layout.spacing, dpi);
  int main = 0, cross = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // Spacing goes only between items, so n items add n-1 gaps.
    main += Main(layout, items[i].min) + (i ? spacing : 0);
    cross = std::max(cross, Cross(layout, items[i].min));
  }
  if (Horizontal(layout)) return {main + m.left + m.right, cross + m.top + m.bottom};
  return {cross + m.left + m.right, main + m.top + m.bottom};
}

std::vector<Rect> BoxPlace(const BoxLayout& layout, const std::vector<LayoutItem>& items, const Rect& area, int dpi) {
  const Margins m = ScaleMargins(layout.margins, dpi);
  const int spacing = ScaleForDpi(layout.spacing, dpi);
  const bool h = Horizontal(layout);
  // Clamped to zero when the margins are larger than the area.
  const int inner_main = std::max(0, (h ? area.width - m.left - m.right : area.height - m.top - m.bottom));
  const int inner_cross = std::max(0, (h ? area.height - m.top - m.bottom : area.width - m.left - m.right));
  // Growing items share the space equally; one whose minimum is larger than
  // its share keeps its minimum and the others share what is left.
  std::vector<int> lens(items.size());
  // fixed collects everything that does not share: the n-1 gaps plus the minimums of non-growing
  // items.
  int fixed = spacing * (items.empty() ? 0 : static_cast<int>(items.size()) - 1);
  std::vector<size_t> sharing;
  for (size_t i = 0; i < items.size(); ++i) {
    lens[i] = Main(layout, items[i].min);
    if (items[i].grows) {
      sharing.push_back(i);
    } else {
      fixed += lens[i];
    }
  }
  // Example: inner_main 100 with growing minimums 70 and 10 gives a share of 50. The 70 item drops
  // out and fixed becomes 70, then the 10 item gets 30.
  for (bool changed = true; changed && !sharing.empty();) {
    changed = false;
    const int share = std::max(0, inner_main - fixed) / static_cast<int>(sharing.size());
    for (size_t k = 0; k < sharing.size(); ++k) {
      if (lens[sharing[k]] > share) {
        fixed += lens[sharing[k]];
        sharing.erase(sharing.begin() + static_cast<std::ptrdiff_t>(k));
        changed = true;
        break;
      }
    }
  }
  if (!sharing.empty()) {
    const int space = std::max(0, inner_main - fixed);
    const int n = static_cast<int>(sharing.size());
    // The last sharing item takes the rounding remainder.
    for (int k = 0; k < n; ++k) lens[sharing[k]] = k + 1 == n ? space - (space / n) * (n - 1) : space / n;
  }
  std::vector<Rect> out;
  out.reserve(items.size());
  int pos = h ? area.x + m.left : area.y + m.top;
  const int cross0 = h ? area.y + m.top : area.x + m.left;
  for (size_t i = 0; i < items.size(); ++i) {
    const LayoutItem& it = items[i];
    const int len = lens[i];
    // fixed_cross items keep their cross minimum, capped at the inner size, and are centred; other
    // items fill the cross axis.
    int cross_len = it.fixed_cross ? std::min(Cross(layout, it.min), inner_cross) : inner_cross;
    int cross_pos = it.fixed_cross ? cross0 + (inner_cross - cross_len) / 2 : cross0;
    out.push_back(h ? Rect{pos, cross_pos, len, cross_len} : Rect{cross_pos, pos, cross_len, len});
    // pos advances with no bound, so when the minimums exceed the area, items extend past its end.
    pos += len + spacing;
  }
  return out;
}

}  // namespace orvane::kivo
