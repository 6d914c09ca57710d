/*
 * Checks the QR encoder at error-correction level M. Each input must get the smallest version that
 * holds it and decode back to the same bytes through zbar when zbar is present. The function
 * patterns must sit at the expected modules, and both copies of the format and version information
 * must match the standard's tables. Grid turns a QrCode into the module grid the decoder takes.
 * Without zbar, the layout and version checks still run and the decoding steps are skipped.
 */
#include "util/qrcode/qrcode.h"

#include <gtest/gtest.h>

#include <string>

#include "util/qrcode/version_table.h"
#include "zbar.h"

namespace orvane::qrcode {
namespace {

using testing::ModuleGrid;
using testing::ZbarAvailable;
using testing::ZbarDecode;

// The width of the light border, in modules, handed to the decoder around the grid.
constexpr int kQuiet = 4;

// Fills the grid row by row with y as the outer loop, giving dark flags in row-major order.
ModuleGrid Grid(const QrCode& code) {
  ModuleGrid g{code.size(), {}};
  for (int y = 0; y < code.size(); ++y)
    for (int x = 0; x < code.size(); ++x) g.dark.push_back(code.dark(x, y));
  return g;
}

// `n` printable bytes that do not repeat in short cycles.
std::string Filler(size_t n) {
  std::string s;
  // Uses the 94 printable characters from '!' onward. Stepping by 7 with an extra shift of i/94
  // after each 94 bytes avoids short repeats.
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('!' + (i * 7 + i / 94) % 94);
  return s;
}

std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

const std::string kLoginUrl = "https://login.orvane.example/a/7f3c9e2b41d8a6f05c1e?node=nKq3ZtXw1";
const std::string kLongUrl =
    "https://login.orvane.example/a/oauth2/authorize?response_type=code&client_id=orvane-ipn-"
    "windows&redirect_uri=https%3A%2F%2Flogin.orvane.example%2Fa%2Fcallback&scope=openid%20"
    "profile%20email&state=Zm9vYmFyYmF6cXV4MTIzNDU2Nzg5MGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6&"
    "code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

struct EncodeCase {
  const char* name;
  std::string data;
  int want_version;  // from the standard's byte capacities at level M
};

const EncodeCase kEncodeCases[] = {
    {"short text", "Orvane", 1},
    {"login URL", kLoginUrl, 5},
    {"long URL", kLongUrl, 13},
    {"all byte values", AllByteValues(), 12},
    {"non-ASCII UTF-8", "Grüße aus Zürich – 東京へ 🚀 ✓", 3},
};

TEST(Encode, PicksSmallestVersionAndDecodesToTheInput) {
  // Without zbar, version and size are still checked before the test is skipped.
  const bool zbar = ZbarAvailable();
  for (const auto& c : kEncodeCases) {
    SCOPED_TRACE(c.name);
    auto code = Encode(c.data);
    ASSERT_TRUE(code.has_value()) << code.error().message();
    EXPECT_EQ(code->version(), c.want_version);
    // The side length is 17 + 4v, for example 21 modules for version 1 and 69 for version 13.
    EXPECT_EQ(code->size(), 17 + 4 * c.want_version);
    if (!zbar) continue;
    auto decoded = ZbarDecode(Grid(*code), kQuiet);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, c.data);
  }
  if (!zbar) GTEST_SKIP() << testing::kNoZbar << ": versions checked, decoding skipped";
}

TEST(Encode, EveryMaskDecodes) {
  if (!ZbarAvailable()) GTEST_SKIP() << testing::kNoZbar;
  for (int mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    // EncodeWithMask forces the mask instead of letting the encoder pick one, and mask() must
    // report it.
    auto code = EncodeWithMask(kLongUrl, mask);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->mask(), mask);
    auto decoded = ZbarDecode(Grid(*code), kQuiet);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, kLongUrl);
  }
}

// The block structure differs per version; a full symbol of each one
// exercises all of it, and the next byte moves to the next version.
TEST(Encode, EveryVersionAtFullCapacityDecodes) {
  const bool zbar = ZbarAvailable();
  for (int version = 1; version <= 40; ++version) {
    SCOPED_TRACE(version);
    // Data of exactly ByteCapacity(version) bytes must fit that version. One more byte must move
    // the code to the next version, up to version 40.
    const std::string data = Filler(ByteCapacity(version));
    auto code = Encode(data);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->version(), version);
    if (version < 40) {
      auto bigger = Encode(Filler(data.size() + 1));
      ASSERT_TRUE(bigger.has_value());
      EXPECT_EQ(bigger->version(), version + 1);
    }
    if (!zbar) continue;
    auto decoded = ZbarDecode(Grid(*code), kQuiet);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, data);
  }
  if (!zbar) GTEST_SKIP() << testing::kNoZbar << ": versions checked, decoding skipped";
}

TEST(VersionTable, ByteCapacitiesAndAlignmentCentresMatchTheStandard) {
  const std::pair<int, int> capacities[] = {{1, 14},   {2, 26},   {4, 62},   {7, 122},
                                            {9, 180},  {10, 213}, {13, 331}, {40, 2331}};
  for (auto [version, bytes] : capacities) EXPECT_EQ(ByteCapacity(version), bytes) << version;
  EXPECT_EQ(AlignmentCentres(1), std::vector<int>{});
  EXPECT_EQ(AlignmentCentres(2), (std::vector<int>{6, 18}));
  EXPECT_EQ(AlignmentCentres(7), (std::vector<int>{6, 22, 38}));
  EXPECT_EQ(AlignmentCentres(32), (std::vector<int>{6, 34, 60, 86, 112, 138}));
  EXPECT_EQ(AlignmentCentres(40), (std::vector<int>{6, 30, 58, 86, 114, 142, 170}));
}

TEST(Encode, DataTooLongForVersion40) {
  // 2332 is one byte more than the 2331 that version 40 holds.
  auto code = Encode(std::string(2332, 'a'));
  ASSERT_FALSE(code.has_value());
  EXPECT_EQ(code.error().message(), "qrcode: data too long (2332 bytes)");
  EXPECT_TRUE(Encode(std::string(2331, 'a')).has_value());
}

TEST(EncodeWithMask, RefusesMasksOutsideZeroToSeven) {
  EXPECT_EQ(EncodeWithMask("x", 8).error().message(), "qrcode: invalid mask 8");
  EXPECT_EQ(EncodeWithMask("x", -1).error().message(), "qrcode: invalid mask -1");
}

// Finders with separators in three corners, timing lines, the dark module.
TEST(Structure, FunctionPatternsSitWhereReadersLookForThem) {
  // Covers version 1, the long URL, and a full version 40.
  for (const std::string& data : {std::string("Orvane"), kLongUrl, Filler(2331)}) {
    auto code = Encode(data);
    ASSERT_TRUE(code.has_value());
    const int n = code->size();
    SCOPED_TRACE(code->version());
    // With offsets from -1 to 7, the separator around each finder is included. Some of those
    // modules lie outside the symbol (x = -1 for the top-left finder), and dark() must report them
    // as light for the checks to hold.
    for (auto [ox, oy] : {std::pair{0, 0}, std::pair{n - 7, 0}, std::pair{0, n - 7}}) {
      for (int dy = -1; dy <= 7; ++dy) {
        for (int dx = -1; dx <= 7; ++dx) {
          // The ring is the distance from the finder centre (3,3) on the larger axis. For example,
          // dx = -1 gives ring 4.
          const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
          // Rings 0, 1 and 3 are dark; ring 2 and the separator (ring 4) light.
          EXPECT_EQ(code->dark(ox + dx, oy + dy), ring != 2 && ring != 4)
              << "finder at " << ox << "," << oy << " offset " << dx << "," << dy;
        }
      }
    }
    // Row 6 and column 6 between the finders alternate, with dark modules at even indexes.
    for (int i = 8; i < n - 8; ++i) {
      EXPECT_EQ(code->dark(i, 6), i % 2 == 0) << "timing row, x=" << i;
      EXPECT_EQ(code->dark(6, i), i % 2 == 0) << "timing column, y=" << i;
    }
    // The single dark module beside the bottom-left finder.
    EXPECT_TRUE(code->dark(8, n - 8));
  }
}

TEST(Structure, AlignmentPatternsOfVersion7) {
  auto code = Encode(Filler(ByteCapacity(7)));
  ASSERT_TRUE(code.has_value());
  ASSERT_EQ(code->version(), 7);
  // Centres 6, 22, 38 on both axes, except the three finder corners.
  for (auto [cx, cy] : {std::pair{22, 6}, std::pair{6, 22}, std::pair{22, 22}, std::pair{38, 22},
                        std::pair{22, 38}, std::pair{38, 38}}) {
    // In each 5×5 alignment pattern, the centre and the outer ring are dark and the ring between
    // them is light.
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        EXPECT_EQ(code->dark(cx + dx, cy + dy), std::max(std::abs(dx), std::abs(dy)) != 1)
            << "alignment at " << cx << "," << cy;
  }
}

// Format information for level M by mask, from the standard's table.
constexpr uint32_t kFormatBitsM[8] = {
    0b101010000010010, 0b101000100100101, 0b101111001111100, 0b101101101001011,
    0b100010111111001, 0b100000011001110, 0b100111110010111, 0b100101010100000,
};

// Reads the two copies of the format information, most significant bit first.
std::pair<uint32_t, uint32_t> FormatCopies(const QrCode& code) {
  // Each read shifts left and appends one module, so the first module read becomes the most
  // significant bit.
  const int n = code.size();
  uint32_t first = 0, second = 0;
  // Along row 8 left of the top-left finder, then up column 8 (skipping the
  // timing line in both).
  for (int x : {0, 1, 2, 3, 4, 5, 7, 8}) first = first << 1 | code.dark(x, 8);
  for (int y : {7, 5, 4, 3, 2, 1, 0}) first = first << 1 | code.dark(8, y);
  // Up column 8 beside the bottom-left finder, then along row 8 below the
  // top-right one.
  for (int y = n - 1; y >= n - 7; --y) second = second << 1 | code.dark(8, y);
  for (int x = n - 8; x < n; ++x) second = second << 1 | code.dark(x, 8);
  return {first, second};
}

TEST(Structure, FormatInformationNamesLevelMAndTheMask) {
  for (int mask = 0; mask < 8; ++mask) {
    auto code = EncodeWithMask(kLoginUrl, mask);
    ASSERT_TRUE(code.has_value());
    auto [first, second] = FormatCopies(*code);
    EXPECT_EQ(first, kFormatBitsM[mask]) << "mask " << mask;
    EXPECT_EQ(second, kFormatBitsM[mask]) << "mask " << mask;
  }
  auto chosen = Encode(kLoginUrl);
  ASSERT_TRUE(chosen.has_value());
  // The mask chosen by Encode must also be the one named in the format bits.
  EXPECT_EQ(FormatCopies(*chosen).first, kFormatBitsM[chosen->mask()]);
}

// The 18-bit value appears twice, as a 6×3 block above the bottom-left finder and its transpose
// left of the top-right finder.
TEST(Structure, VersionInformationFromVersion7) {
  // 18-bit version information from the standard's table.
  const std::pair<int, uint32_t> cases[] = {{7, 0x07C94}, {21, 0x15683}, {40, 0x28C69}};
  for (auto [version, want] : cases) {
    auto code = Encode(Filler(ByteCapacity(version)));
    ASSERT_TRUE(code.has_value());
    ASSERT_EQ(code->version(), version);
    const int n = code->size();
    uint32_t above_bottom_left = 0, left_of_top_right = 0;
    // Bit 17 is the farthest from the symbol's corner.
    for (int i = 17; i >= 0; --i) {
      // Bit i sits at column i/3 and row n-11+i%3. For example, bit 17 is at (5, n-9), and the
      // second copy swaps x and y.
      above_bottom_left = above_bottom_left << 1 | code->dark(i / 3, n - 11 + i % 3);
      left_of_top_right = left_of_top_right << 1 | code->dark(n - 11 + i % 3, i / 3);
    }
    EXPECT_EQ(above_bottom_left, want) << version;
    EXPECT_EQ(left_of_top_right, want) << version;
  }
}

}  // namespace
}  // namespace orvane::qrcode
