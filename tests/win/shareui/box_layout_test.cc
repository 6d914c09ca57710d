// Box layouts as the send window uses them: defaults, DPI scaling, equal
// shares for growing widgets and fixed-size widgets centred.
#include <gtest/gtest.h>

#include "kivo/box_layout.h"

namespace orvane::kivo {
namespace {

TEST(BoxLayoutTest, GrowingItemsShareEquallyUnlessTheirMinimumIsLarger) {
  const BoxLayout row{Orientation::kHorizontal};
  struct Case {
    const char* name;
    int dpi;
    int width;
    std::vector<LayoutItem> items;
    std::vector<Rect> want;
  };
  const Case cases[] = {
      {"equal halves", 96, 500, {{{100, 50}, true}, {{100, 50}, true}},
       {{9, 9, 238, 182}, {253, 9, 238, 182}}},
      {"a wide one keeps its minimum", 96, 500, {{{100, 50}, true}, {{300, 50}, true}},
       {{9, 9, 176, 182}, {191, 9, 300, 182}}},
      {"margins and spacing scale with the DPI", 192, 1000, {{{200, 100}, true}, {{200, 100}, true}},
       {{18, 18, 476, 164}, {506, 18, 476, 164}}},
      {"nothing grows: the rest stays at the end", 96, 500, {{{100, 50}, false}},
       {{9, 9, 100, 182}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxPlace(row, c.items, {0, 0, c.width, 200}, c.dpi), c.want) << c.name;
  }
}

TEST(BoxLayoutTest, MinimumSizeHoldsItemsMarginsAndSpacing) {
  const BoxLayout column{Orientation::kVertical};
  const std::vector<LayoutItem> items{{{300, 20}, false, true}, {{100, 30}, true}};
  EXPECT_EQ(BoxMinSize(column, items, 96), (Size{318, 74}));
  EXPECT_EQ(BoxMinSize(column, items, 144), (Size{328, 87}));  // 9 and 6 become 14 and 9
  // A fixed-size item keeps its width and is centred.
  auto rects = BoxPlace(column, items, {0, 0, 418, 74}, 96);
  EXPECT_EQ(rects[0], (Rect{59, 9, 300, 20}));
  EXPECT_EQ(rects[1], (Rect{9, 35, 400, 30}));
}

}  // namespace
}  // namespace orvane::kivo
