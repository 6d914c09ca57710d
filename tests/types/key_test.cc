/*
 * Checks the node key types: the public key parser and writer, the private key parser and
 * comparison, and the constant-time byte comparison. ParseNodePublic is checked against both
 * letter cases, against malformed texts with exact error messages, and by trying every byte value
 * at every digit position. UnmarshalText is checked to leave the key untouched when it fails. The
 * same key text is given in lower and upper case, and the key must come back out in lower case.
 */
#include <gtest/gtest.h>

#include "types/key/constant_time.h"
#include "types/key/node_private.h"
#include "types/key/node_public.h"

namespace orvane::key {
namespace {

// Holds the same 32 bytes as kUpper but in lower case, so the two texts must parse to equal keys.
constexpr std::string_view kLower = "nodekey:00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr std::string_view kUpper = "nodekey:00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

TEST(NodePublicTest, ReadsEitherCaseAndWritesLowerCase) {
  auto lower = ParseNodePublic(kLower);
  auto upper = ParseNodePublic(kUpper);
  ASSERT_TRUE(lower.has_value()) << lower.error().message();
  ASSERT_TRUE(upper.has_value()) << upper.error().message();
  EXPECT_EQ(*lower, *upper);
  EXPECT_EQ(upper->String(), kLower);
  // Byte i comes from hex digits 2i and 2i+1 after the 8-character prefix. Byte 10 is therefore
  // digits 20 and 21, "aa" in kUpper, which parses to 0xaa.
  EXPECT_EQ(upper->raw()[10], 0xaa);
}

// The cases show the order of checks: the prefix first (even for empty text), then the length of
// the hex part, then the digits. The 63 zeros plus "g" case has the right length, so it reaches
// the digit check.
TEST(NodePublicTest, RejectsMalformedTextsWithTheirOwnErrors) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"mkey:" + std::string(64, '0'), "key hex string doesn't have expected type prefix nodekey:"},
      {"nodekey:" + std::string(63, '0'), "key hex has the wrong size, got 63 want 64"},
      {"nodekey:" + std::string(66, '0'), "key hex has the wrong size, got 66 want 64"},
      {"nodekey:" + std::string(63, '0') + "g", "invalid hex character in key"},
      {"", "key hex string doesn't have expected type prefix nodekey:"},
  };
  for (const auto& c : cases) {
    auto k = ParseNodePublic(c.text);
    ASSERT_FALSE(k.has_value()) << c.text;
    EXPECT_EQ(k.error().message(), c.error) << c.text;
  }
}

// Digits are decoded many at a time: a byte that is not a hex digit must be
// refused at any position, and every digit must land in its own nibble.
TEST(NodePublicTest, EveryByteAtEveryPositionIsReadAsTheDigitRulesSay) {
  const std::string valid(kLower);
  // Position 8 is the first digit after "nodekey:". Each of the 256 byte values replaces the digit
  // at each position.
  for (size_t pos = 8; pos < valid.size(); ++pos) {
    for (int c = 0; c < 256; ++c) {
      std::string text = valid;
      text[pos] = static_cast<char>(c);
      auto k = ParseNodePublic(text);
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) {
        ASSERT_FALSE(k.has_value()) << "byte " << c << " at " << pos;
        ASSERT_EQ(k.error().message(), "invalid hex character in key");
        continue;
      }
      ASSERT_TRUE(k.has_value()) << "byte " << c << " at " << pos;
      // Even nibbles are the high half of their byte. For example, pos 9 gives nibble 1, which is
      // the low four bits of raw()[0].
      const size_t nibble = pos - 8;
      const uint8_t byte = k->raw()[nibble / 2];
      ASSERT_EQ(nibble % 2 == 0 ? byte >> 4 : byte & 15, digit) << "byte " << c << " at " << pos;
      std::array<uint8_t, 32> others = k->raw(), want = ParseNodePublic(valid)->raw();
      // Zeroing the touched byte in both arrays lets the comparison prove that no other byte
      // moved.
      others[nibble / 2] = want[nibble / 2] = 0;
      ASSERT_EQ(others, want) << "byte " << c << " at " << pos;
    }
  }
}

TEST(NodePublicTest, FailedTextHookLeavesKeyUnchanged) {
  NodePublic k = *ParseNodePublic(kLower);
  // UnmarshalText returns a truthy error on failure, and the key must still write its earlier
  // text.
  EXPECT_TRUE(UnmarshalText("nodekey:zz", k));
  EXPECT_EQ(k.String(), kLower);
}

TEST(NodePrivateTest, ComparesByContentAndRoundTripsItsText) {
  std::string text = "privkey:" + std::string(62, '0') + "01";
  auto a = ParseNodePrivate(text);
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->Equal(*ParseNodePrivate(text)));
  EXPECT_FALSE(a->Equal(NodePrivate()));
  EXPECT_TRUE(NodePrivate().IsZero());
  std::string out;
  AppendText(out, *a);
  EXPECT_EQ(out, text);
  // A public key text is refused by the private parser on its prefix alone.
  EXPECT_EQ(ParseNodePrivate(kLower).error().message(),
            "key hex string doesn't have expected type prefix privkey:");
}

TEST(ConstantTimeEqualTest, UnequalLengthsAndLastByteDifferences) {
  const uint8_t a[] = {1, 2, 3};
  const uint8_t b[] = {1, 2, 4};
  EXPECT_TRUE(ConstantTimeEqual(a, a));
  EXPECT_FALSE(ConstantTimeEqual(a, b));
  // A 2-byte prefix of a is unequal to a even though the shared bytes match, so length takes part
  // in the result.
  EXPECT_FALSE(ConstantTimeEqual(std::span(a, 2), a));
  EXPECT_TRUE(ConstantTimeEqual({}, {}));
}

}  // namespace
}  // namespace orvane::key
