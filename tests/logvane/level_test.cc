/*
 * Checks ParseAndRemoveLogLevel. A "[vN] " marker sets level N and is cut out together with its
 * trailing space. The NUL-bearing JSON marker takes the next digit as the level and drops
 * everything up to that digit. Lines matching neither rule come back unchanged at level 0.
 */
#include "logvane/level.h"

#include <gtest/gtest.h>

namespace orvane::logvane {
namespace {

TEST(ParseAndRemoveLogLevel, MarkersSetLevelAndAreRemoved) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view in;
    int level;
    std::string_view out;
  } cases[] = {
      {"a[v1] b", 1, "ab"},
      {"[v2] x [v2] y", 2, "x y"},
      {"[vx] z", 0, "[vx] z"},
      {"[v1] a [v2] b", 1, "a [v2] b"},  // first rule wins
      {"{\"x\":\"[v1] \"}", 0, "{\"x\":\"[v1] \"}"},  // JSON lines keep markers
      {"plain", 0, "plain"},
      {"pre[v\0JSON]3{\"a\":1}"sv, 3, "{\"a\":1}"},
      {"[v\0JSON]3x"sv, 3, "x"},
      {"[v\0JSON]3"sv, 0, "[v\0JSON]3"sv},    // needs two bytes after the marker
      {"[v\0JSON]x{}"sv, 0, "[v\0JSON]x{}"sv},  // no digit
      {"[v1] ", 1, ""},
  };
  for (const auto& c : cases) {
    LeveledLine r = ParseAndRemoveLogLevel(c.in);
    EXPECT_EQ(r.level, c.level) << c.in;
    EXPECT_EQ(r.line, c.out) << c.in;
  }
}

}  // namespace
}  // namespace orvane::logvane
