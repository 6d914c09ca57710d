#include "util/qrcode/text_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "zbar.h"

namespace orvane::qrcode {
namespace {

using testing::ModuleGrid;

constexpr std::string_view kBlock = "\xE2\x96\x88";  // U+2588 FULL BLOCK

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Reads the picture back as it looks on a page: every character cell is ink
// (a block) or paper (a space); two cells make one module. Fails the test on
// any other character or a ragged line.
ModuleGrid InkOf(std::string_view picture) {
  ModuleGrid g;
  std::vector<std::vector<uint8_t>> rows;
  size_t pos = 0;
  while (pos < picture.size()) {
    const size_t end = picture.find('\n', pos);
    EXPECT_NE(end, std::string_view::npos) << "last line without line feed";
    if (end == std::string_view::npos) break;
    std::string_view line = picture.substr(pos, end - pos);
    std::vector<uint8_t> cells;
    while (!line.empty()) {
      if (line.starts_with(kBlock)) {
        cells.push_back(1);
        line.remove_prefix(kBlock.size());
      } else {
        EXPECT_EQ(line[0], ' ');
        cells.push_back(0);
        line.remove_prefix(1);
      }
    }
    EXPECT_EQ(cells.size() % 2, 0u);
    std::vector<uint8_t> modules;
    for (size_t i = 0; i + 1 < cells.size(); i += 2) {
      EXPECT_EQ(cells[i], cells[i + 1]) << "half a module";
      modules.push_back(cells[i]);
    }
    rows.push_back(std::move(modules));
    pos = end + 1;
  }
  g.size = static_cast<int>(rows.size());
  for (const auto& row : rows) {
    EXPECT_EQ(static_cast<int>(row.size()), g.size) << "picture not square";
    g.dark.insert(g.dark.end(), row.begin(), row.end());
  }
  return g;
}

ModuleGrid Negative(ModuleGrid g) {
  for (auto& d : g.dark) d ^= 1;
  return g;
}

TEST(TextPicture, QuietZoneAndFinderRowsOfVersion1) {
  auto code = Encode("Orvane");
  ASSERT_TRUE(code.has_value());
  const std::string picture = TextPicture(*code);
  const ModuleGrid ink = InkOf(picture);
  ASSERT_EQ(ink.size, 21 + 8);
  // Four rows of light quiet zone: all blocks.
  const std::string quiet_line = Repeat(kBlock, 2 * 29) + "\n";
  EXPECT_TRUE(picture.starts_with(Repeat(quiet_line, 4)));
  EXPECT_TRUE(picture.ends_with(Repeat(quiet_line, 4)));
  // The top row of the symbol: quiet zone, the dark finder edge (spaces),
  // the light separator, ..., the separator, the other finder, quiet zone.
  const std::string row0_start = Repeat(kBlock, 8) + std::string(14, ' ') + Repeat(kBlock, 2);
  const std::string row0_end = Repeat(kBlock, 2) + std::string(14, ' ') + Repeat(kBlock, 8) + "\n";
  const size_t row0 = 4 * quiet_line.size();
  EXPECT_EQ(picture.substr(row0, row0_start.size()), row0_start);
  const size_t row1 = picture.find('\n', row0) + 1;
  EXPECT_EQ(picture.substr(row1 - row0_end.size(), row0_end.size()), row0_end);
}

// Both ways of looking at the picture, checked by a real reader: taken
// module by module (a block is a light module) it is the symbol itself; as
// a dark-on-light editor shows it (a block is ink) it is the symbol's
// negative, which only readers that try inverted codes accept.
TEST(TextPicture, DecodesAsTheSymbolAndOnAPageAsItsNegative) {
  if (!testing::ZbarAvailable()) GTEST_SKIP() << testing::kNoZbar;
  const std::string url = "https://login.orvane.example/a/7f3c9e2b41d8a6f05c1e?node=nKq3ZtXw1";
  auto code = Encode(url);
  ASSERT_TRUE(code.has_value());
  const ModuleGrid ink = InkOf(TextPicture(*code));

  auto modules = testing::ZbarDecode(Negative(ink), 0);
  ASSERT_TRUE(modules.has_value()) << modules.error().message();
  EXPECT_EQ(*modules, url);

  // The page: white paper around the picture.
  auto page = testing::ZbarDecode(ink, 4, /*inverted=*/true);
  ASSERT_TRUE(page.has_value()) << page.error().message();
  EXPECT_EQ(*page, url);
  EXPECT_FALSE(testing::ZbarDecode(ink, 4).has_value());
}

}  // namespace
}  // namespace orvane::qrcode
