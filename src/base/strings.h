// Small text helpers that many packages need: ASCII case folding, trimming,
// hexadecimal digit values and Base64. Look here before writing one of these
// again. All of them treat text as bytes: nothing outside ASCII is changed,
// so UTF-8 passes through untouched. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::base {

// --- ASCII case ---------------------------------------------------------------

constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
// Equal when each byte is equal after ASCII lower-casing.
bool EqualFoldAscii(std::string_view a, std::string_view b);

// --- trimming -----------------------------------------------------------------

// The ASCII white space: space, tab, newline, vertical tab, form feed, return.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
// HTTP's optional white space around field values and list elements.
inline constexpr std::string_view kSpaceAndTab = " \t";

// `s` without the leading and trailing bytes that occur in `cutset`.
std::string_view Trim(std::string_view s, std::string_view cutset);
// `s` without leading and trailing ASCII white space.
inline std::string_view TrimSpace(std::string_view s) { return Trim(s, kAsciiSpace); }

// --- hexadecimal digits -------------------------------------------------------

inline constexpr int kNotHexDigit = -1;
// 0 to 15 for a hexadecimal digit of either case, kNotHexDigit for any other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return kNotHexDigit;
}

// --- Base64 (standard alphabet, padded) ----------------------------------------

std::string Base64Encode(std::string_view bytes);
// Decodes padded standard Base64. Newlines (\r, \n) are skipped, as in
// e-mail and PEM bodies. Errors (InvalidArgument): a byte outside the
// alphabet, padding anywhere but at the end, or a length that is not a
// whole number of 4-character groups; the text names the offending byte's
// offset in `text`.
[[nodiscard]] Result<std::string> Base64Decode(std::string_view text);

}  // namespace orvane::base
