// UTF-8 / UTF-16 conversion and rune helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::base {

// Invalid sequences become U+FFFD in the output.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
#ifdef _WIN32
std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view s);
#endif

// Decodes one rune at s[0..]; returns {rune, size}. Invalid input gives
// {0xFFFD, 1} (and {0xFFFD, 0} for empty input), as Go's utf8.DecodeRuneInString.
struct DecodedRune {
  char32_t rune;
  size_t size;
};
DecodedRune DecodeRune(std::string_view s);
void AppendRune(std::string& out, char32_t r);
bool ValidUtf8(std::string_view s);
// Replaces each invalid byte with U+FFFD.
std::string ToValidUtf8(std::string_view s);
// Go's strconv.IsPrint.
bool IsPrint(char32_t r);
// Unicode number categories (Nd, Nl, No), as Go's unicode.IsNumber.
bool IsNumber(char32_t r);

}  // namespace orvane::base
