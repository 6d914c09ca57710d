/*
 * Tests the UTF helpers on the cases below. Invalid UTF-8 and unpaired UTF-16 surrogates turn into
 * U+FFFD, and DecodeRune reports a rune and its byte length. ValidUtf8 and ToValidUtf8 check and
 * repair text, AppendRune encodes one rune, and IsPrint and IsNumber classify code points.
 * Wide-string conversions are checked on Windows only.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

namespace orvane::base {
namespace {

// Each byte that cannot start or continue a valid sequence becomes its own U+FFFD. A truncated
// two-of-three-byte sequence therefore yields two, and an encoded surrogate, an overlong form or a
// point past U+10FFFF yields one per byte.
TEST(UtfTest, Utf8ToUtf16ReplacesEachInvalidByte) {
  const struct {
    std::string_view in;
    std::u16string_view want;
  } cases[] = {
      {"", u""},
      {"h\u00e9\u4e16", u"h\u00e9\u4e16"},
      {"\U0001F600", u"\xD83D\xDE00"},  // surrogate pair
      {"a\xff" "b", u"a\uFFFDb"},
      {"\xe4\xb8", u"\uFFFD\uFFFD"},             // truncated sequence
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
      {"\xc0\x80", u"\uFFFD\uFFFD"},             // overlong NUL
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.want) << c.in;
  }
}

// Each lone surrogate becomes one U+FFFD. In the last case the first high surrogate is unpaired
// because the next one starts a real pair.
TEST(UtfTest, Utf16ToUtf8ReplacesUnpairedSurrogates) {
  const struct {
    std::u16string_view in;
    std::string_view want;
  } cases[] = {
      {u"", ""},
      {u"h\u00e9\u4e16", "h\u00e9\u4e16"},
      {u"\xD83D\xDE00!", "\U0001F600!"},
      {u"\xD800", "\uFFFD"},
      {u"\xDC00" "a", "\uFFFD" "a"},
      {u"\xD800" "a", "\uFFFD" "a"},
      {u"\xDC00\xD800", "\uFFFD\uFFFD"},  // pair in the wrong order
      {u"\xD83D\xD83D\xDE00", "\uFFFD\U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.in), c.want);
  }
}

// Empty input gives U+FFFD with size 0. Any invalid start consumes exactly one byte, while a
// genuine encoded U+FFFD consumes three, which tells the two apart.
TEST(UtfTest, DecodeRuneMatchesGo) {
  const struct {
    std::string_view in;
    char32_t rune;
    size_t size;
  } cases[] = {
      {"", 0xFFFD, 0},
      {"a", 'a', 1},
      {"\u00e9x", 0xE9, 2},
      {"\u4e16", 0x4E16, 3},
      {"\U0001F600", 0x1F600, 4},
      {"\U0010FFFF", 0x10FFFF, 4},
      {"\xef\xbf\xbd", 0xFFFD, 3},  // a real U+FFFD is three bytes
      {"\x80", 0xFFFD, 1},
      {"\xc0\x80", 0xFFFD, 1},
      {"\xe0\x80\x80", 0xFFFD, 1},
      {"\xed\xa0\x80", 0xFFFD, 1},
      {"\xf4\x90\x80\x80", 0xFFFD, 1},
      {"\xe4\xb8", 0xFFFD, 1},
      {"\xf8\x88\x80\x80\x80", 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    DecodedRune d = DecodeRune(c.in);
    EXPECT_EQ(static_cast<uint32_t>(d.rune), static_cast<uint32_t>(c.rune)) << c.in;
    EXPECT_EQ(d.size, c.size) << c.in;
  }
}

TEST(UtfTest, ValidityAndRepair) {
  EXPECT_TRUE(ValidUtf8("h\u00e9\U0001F600\uFFFD"));
  EXPECT_FALSE(ValidUtf8("a\xff"));
  EXPECT_FALSE(ValidUtf8("\xed\xa0\x80"));
  // Each invalid byte, 0xff and 0xfe, gets its own U+FFFD.
  EXPECT_EQ(ToValidUtf8("a\xff\xfe" "b\u00e9"), "a\uFFFD\uFFFD" "b\u00e9");

  std::string out;
  // AppendRune writes U+FFFD for a surrogate and for anything past U+10FFFF.
  AppendRune(out, 0x1F600);
  AppendRune(out, 0xD800);    // surrogate
  AppendRune(out, 0x110000);  // past the last rune
  EXPECT_EQ(out, "\U0001F600\uFFFD\uFFFD");
}

// ASCII space prints, but no-break, ideographic and line-separator spaces do not. Controls, format
// characters, private use, surrogates and unassigned points fail too, while combining marks pass.
TEST(UtfTest, IsPrintFollowsGoStrconv) {
  const struct {
    char32_t r;
    bool want;
  } cases[] = {
      {' ', true},      {'a', true},      {'~', true},       {'\t', false},
      {0x7F, false},    {0x85, false},    {0xA0, false},     {0xAD, false},  // NBSP, soft hyphen
      {0xE9, true},     {0x0378, false},  {0x4E16, true},    {0x1F600, true},
      {0x200B, false},  {0x2028, false},  {0x3000, false},   {0xFEFF, false},
      {0xE000, false},  {0xD800, false},  {0xFFFD, true},    {0xE0001, false},
      {0x10FFFF, false}, {0x110000, false}, {0x0301, true},  // combining mark
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPrint(c.r), c.want) << std::hex << static_cast<uint32_t>(c.r);
  }
}

// The decimal digit (Nd), letter number (Nl) and other number (No) categories all count, while
// U+00B5 and U+4E00 are letters.
TEST(UtfTest, IsNumberCoversAllNumberCategories) {
  const struct {
    char32_t r;
    bool want;
  } cases[] = {
      {'0', true},      {'9', true},     {'a', false},     {'/', false},
      {0x0663, true},   // Arabic-Indic three (Nd)
      {0x0966, true},   // Devanagari zero (Nd)
      {0xFF11, true},   // fullwidth one (Nd)
      {0x1D7CE, true},  // mathematical bold zero (Nd)
      {0x2160, true},   // Roman numeral one (Nl)
      {0x00B2, true},   // superscript two (No)
      {0x00BD, true},   // one half (No)
      {0x4E00, false},  // CJK "one" is a letter
      {0x00B5, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNumber(c.r), c.want) << std::hex << static_cast<uint32_t>(c.r);
  }
}

#ifdef _WIN32
TEST(UtfTest, WideConversionsRoundTrip) {
  EXPECT_EQ(Utf8ToWide("C:\\Users\\J\u00f6rg\\\U0001F600"), L"C:\\Users\\J\u00f6rg\\\U0001F600");
  // The unpaired high surrogate at the end of the wide string becomes U+FFFD.
  EXPECT_EQ(WideToUtf8(L"J\u00f6rg\xD800"), "J\u00f6rg\uFFFD");
}
#endif

}  // namespace
}  // namespace orvane::base
