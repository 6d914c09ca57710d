/*
 * Checks HexEncode and HexDecode. Encoding gives two lower-case digits per byte, and decoding
 * accepts either case. Bad input fails with kind kInvalidArgument and a fixed message.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

namespace orvane::base {
namespace {

TEST(HexTest, EncodesLowerCase) {
  const uint8_t bytes[] = {0x00, 0xab, 0xff, 0x10};
  EXPECT_EQ(HexEncode(std::span<const uint8_t>(bytes)), "00abff10");
  EXPECT_EQ(HexEncode(std::string_view("hi")), "6869");
  EXPECT_EQ(HexEncode(std::string_view()), "");
}

TEST(HexTest, DecodesEitherCase) {
  Result<std::vector<uint8_t>> got = HexDecode("00ABff10");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, (std::vector<uint8_t>{0x00, 0xab, 0xff, 0x10}));
  // An empty string decodes to an empty vector, not to an error.
  ASSERT_TRUE(HexDecode("").has_value());
  EXPECT_TRUE(HexDecode("")->empty());
}

TEST(HexTest, RejectsBadDigitsAndOddLengthWithGoTexts) {
  const struct {
    std::string_view in;
    const char* want;
  } cases[] = {
      {"abc", "encoding/hex: odd length hex string"},
      {"zz", "encoding/hex: invalid byte: U+007A 'z'"},
      {"0g", "encoding/hex: invalid byte: U+0067 'g'"},
      {"abz", "encoding/hex: invalid byte: U+007A 'z'"},  // bad digit wins over odd length
      {"0\x01", "encoding/hex: invalid byte: U+0001"},
      {"0 ", "encoding/hex: invalid byte: U+0020 ' '"},
  };
  // Each case must fail with exactly the listed text, which names the bad byte as a U+ code point,
  // adding the character when it is printable.
  for (const auto& c : cases) {
    Result<std::vector<uint8_t>> got = HexDecode(c.in);
    ASSERT_FALSE(got.has_value()) << c.in;
    EXPECT_EQ(got.error().message(), c.want);
    EXPECT_EQ(got.error().kind(), ErrorKind::kInvalidArgument);
  }
}

}  // namespace
}  // namespace orvane::base
