// Helpers shared by the formatting sources; not for use outside src/base.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/format.h"

namespace orvane::base::internal {

// Digits for bases up to 16, with the letter of the "0x" prefix at index 16.
inline constexpr char kLowerDigits[] = "0123456789abcdefx";
inline constexpr char kUpperDigits[] = "0123456789ABCDEFX";
inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr uint64_t kMaxRune = 0x10FFFF;

// Width and padding count runes, as Go does (an invalid byte counts as one).
size_t RuneCount(std::string_view s);
// The first `runes` runes of s.
std::string_view TruncateRunes(std::string_view s, int runes);
void AppendPadding(std::string& out, int n, char c);
// Pads to the directive's width; zero padding only when `allow_zero` (numbers
// turn it off once their own zeros are in place).
void Pad(std::string& out, const FormatDirective& directive, std::string_view text, bool allow_zero);

// Go's fmt.fmtInteger: digits in `base`, with precision, sign and the "#"
// prefixes; zero padding to the width counts as precision.
void FormatInteger(std::string& out, FormatDirective directive, uint64_t u, int base, bool is_signed,
                   const char* digits);
// A float32 for the directive (Go formats it with 32-bit shortest digits).
void FormatFloat32(Formatter& f, float v, std::string_view type_name);

// The %v text of a value under the same flags, for Go's bad-verb form.
template <typename Fn>
std::string AsVerbV(const FormatDirective& directive, Fn&& fn) {
  std::string text;
  FormatDirective v = directive;
  v.verb = 'v';
  v.sharp = false;
  Formatter f(text, v);
  fn(f);
  return text;
}

}  // namespace orvane::base::internal
