#include "base/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane::base {
namespace {

TEST(StringsTest, CaseFoldingTouchesOnlyAsciiLetters) {
  const struct {
    std::string_view in, lower, upper;
  } cases[] = {
      {"", "", ""},
      {"Content-Length", "content-length", "CONTENT-LENGTH"},
      {"@[`{", "@[`{", "@[`{"},  // the neighbours of A-Z and a-z stay
      {"0-9 _~", "0-9 _~", "0-9 _~"},
      {"\xC3\x84rger \xC3\xA4", "\xC3\x84rger \xC3\xA4", "\xC3\x84RGER \xC3\xA4"},  // UTF-8 bytes stay
      {std::string_view("A\0b", 3), std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiLower(c.in), c.lower) << c.in;
    EXPECT_EQ(AsciiUpper(c.in), c.upper) << c.in;
  }
}

TEST(StringsTest, EqualFoldAsciiComparesBytesCaseInsensitively) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"Transfer-Encoding", "transfer-ENCODING", true},
      {"chunked", "chunked ", false},  // lengths differ
      {"a", "b", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are not letters
      {"@", "`", false},
      {"\xC3\x84", "\xC3\xA4", false},  // no folding outside ASCII
      {"ORVANE-IPN.EXE", "orvane-ipn.exe", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualFoldAscii(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(EqualFoldAscii(c.b, c.a), c.equal) << "symmetric: " << c.b << " vs " << c.a;
  }
}

TEST(StringsTest, TrimmingCutsOnlyTheEnds) {
  const struct {
    std::string_view in, cutset, want;
  } cases[] = {
      {"", kAsciiSpace, ""},
      {" \t\n\v\f\r", kAsciiSpace, ""},
      {"\r\n  two words \t\n", kAsciiSpace, "two words"},
      {"x", kAsciiSpace, "x"},
      {" a \n b ", kAsciiSpace, "a \n b"},  // inner space stays
      {"\xC2\xA0x\xC2\xA0", kAsciiSpace, "\xC2\xA0x\xC2\xA0"},  // a no-break space is not ASCII space
      {"\t max-age=5 \r", kSpaceAndTab, "max-age=5 \r"},
      {"..a.b..", ".", "a.b"},
      {"abc", "", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.in, c.cutset), c.want) << '"' << c.in << '"';
  EXPECT_EQ(TrimSpace("\n  text \v"), "text");
}

TEST(StringsTest, HexDigitValueOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    int want = kNotHexDigit;
    if (b >= '0' && b <= '9') want = b - '0';
    if (b >= 'a' && b <= 'f') want = b - 'a' + 10;
    if (b >= 'A' && b <= 'F') want = b - 'A' + 10;
    EXPECT_EQ(HexDigitValue(c), want) << "byte " << b;
  }
  static_assert(HexDigitValue('F') == 15 && HexDigitValue('g') == kNotHexDigit);
}

TEST(StringsTest, Base64EncodesWithPadding) {
  // RFC 4648 section 10, and bytes that need all 64 characters.
  const struct {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"user:pa\xC3\x9F", "dXNlcjpwYcOf"},
      {std::string_view("\x00\xFF\xFE", 3), "AP/+"},
      {std::string_view("\xFB\xEF\xBE", 3), "++++"},
      {std::string_view("\xFF\xFF\xFF", 3), "////"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.in), c.want);
    Result<std::string> back = Base64Decode(c.want);
    ASSERT_TRUE(back.has_value()) << c.want << ": " << back.error().message();
    EXPECT_EQ(*back, c.in) << c.want;
  }
}

TEST(StringsTest, Base64DecodeSkipsNewlinesOnly) {
  Result<std::string> got = Base64Decode("Zm9v\r\nYmFy\nZg==\n");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, "foobarf");
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  Result<std::string> round = Base64Decode(Base64Encode(all));
  ASSERT_TRUE(round.has_value()) << round.error().message();
  EXPECT_EQ(*round, all);
}

TEST(StringsTest, Base64DecodeRejectsCorruptTextNamingTheByte) {
  const struct {
    std::string_view in;
    size_t offset;
  } cases[] = {
      {"Zg", 0},         // an unfinished group
      {"Zm9vY", 4},      // the unfinished group starts after a whole one
      {"Zg=", 0},        // padding short of the group's end
      {"Z===", 1},       // padding may fill two places, no more
      {"=Zg=", 0},
      {"Zg=a", 3},       // data after padding in the group
      {"Zg==Zg==", 4},   // a group after a padded one
      {"Zm9v Zg==", 4},  // space is not skipped
      {"Zm9v-_8=", 4},   // the URL alphabet is another encoding
      {"Zm\x80v", 2},
  };
  for (const auto& c : cases) {
    Result<std::string> got = Base64Decode(c.in);
    ASSERT_FALSE(got.has_value()) << c.in << " decoded to " << *got;
    EXPECT_EQ(got.error().message(), "illegal base64 data at input byte " + std::to_string(c.offset)) << c.in;
    EXPECT_EQ(got.error().kind(), ErrorKind::kInvalidArgument) << c.in;
  }
}

}  // namespace
}  // namespace orvane::base
