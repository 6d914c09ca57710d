/*
 * Decodes, encodes and converts UTF-8 and UTF-16, and classifies runes. DecodeRune is the one
 * validator: ValidUtf8, ToValidUtf8 and Utf8ToUtf16 walk their input by its returned size and read
 * {U+FFFD, 1} as an invalid byte. AppendRune is the one encoder, so Utf16ToUtf8 gets its U+FFFD
 * for lone surrogates from it. IsPrint and IsNumber settle small runes inline and search the
 * generated range tables otherwise.
 */
#include "base/utf.h"

#include <algorithm>

#include "base/unicode_tables.h"

namespace orvane::base {

namespace {

constexpr char32_t kRuneError = 0xFFFD;
constexpr char32_t kMaxRune = 0x10FFFF;
constexpr char32_t kSurrogateMin = 0xD800;
constexpr char32_t kSurrogateMax = 0xDFFF;

// This works because the ranges are sorted and do not overlap, so at most one range can hold r.
// With ranges {0x30-0x39} and {0x660-0x669} and r = 0x100, the search lands on the second range,
// whose lo 0x660 is above r, so the result is false.
bool InTable(char32_t r, const internal::RuneRange* table, size_t size) {
  const internal::RuneRange* end = table + size;
  // First range whose upper end is not below r.
  const internal::RuneRange* it = std::lower_bound(
      table, end, r, [](const internal::RuneRange& range, char32_t v) { return range.hi < v; });
  return it != end && it->lo <= r;
}

// Appends one UTF-16 unit sequence for r (which must be a valid rune).
void AppendUtf16(std::u16string& out, char32_t r) {
  // For r = 0x1F600: r - 0x10000 = 0xF600, the high unit is 0xD800 + 0x3D = 0xD83D and the low
  // unit is 0xDC00 + 0x200 = 0xDE00.
  if (r < 0x10000) {
    out.push_back(static_cast<char16_t>(r));
    return;
  }
  r -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (r >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (r & 0x3FF)));
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

DecodedRune DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  // Lead byte decides the length and the allowed range of the second byte,
  // which excludes overlong forms, surrogates and runes past U+10FFFF.
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t r;
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above would
  // pass U+10FFFF, so they reach the else branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    r = b0 & 0x0F;
    // A second byte below 0xA0 after 0xE0 would be overlong, and one above 0x9F after 0xED would
    // encode U+D800 to U+DFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kRuneError, 1};
  }
  if (s.size() < need) return {kRuneError, 1};
  for (size_t i = 1; i < need; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const unsigned char min = i == 1 ? lo : 0x80;
    const unsigned char max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) return {kRuneError, 1};
    // For E2 82 AC: r starts at 0x2, becomes 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    r = (r << 6) | (b & 0x3F);
  }
  return {r, need};
}

void AppendRune(std::string& out, char32_t r) {
  if (r > kMaxRune || (r >= kSurrogateMin && r <= kSurrogateMax)) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool ValidUtf8(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    // A genuine U+FFFD in the input decodes with size 3, so only the size-1 result marks an
    // invalid byte.
    if (d.rune == kRuneError && d.size == 1) return false;
    s.remove_prefix(d.size);
  }
  return true;
}

std::string ToValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    if (d.rune == kRuneError && d.size == 1) {
      AppendRune(out, kRuneError);
    } else {
      out.append(s.substr(0, d.size));
    }
    s.remove_prefix(d.size);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    // DecodeRune never yields a surrogate or a rune past U+10FFFF, so the rune always meets
    // AppendUtf16's precondition, and each invalid byte becomes one U+FFFD unit.
    AppendUtf16(out, d.rune);
    s.remove_prefix(d.size);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    // A high surrogate pairs only with the unit right after it. For D83D DE00: (0x3D << 10) |
    // 0x200 = 0xF600, plus 0x10000 gives 0x1F600.
    if (IsHighSurrogate(u) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      const char32_t r = 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (s[i + 1] - 0xDC00));
      AppendRune(out, r);
      ++i;
    } else {
      // A lone surrogate is invalid; AppendRune writes U+FFFD for it.
      AppendRune(out, u);
    }
  }
  return out;
}

#ifdef _WIN32
std::wstring Utf8ToWide(std::string_view s) {
  std::u16string u = Utf8ToUtf16(s);
  return std::wstring(u.begin(), u.end());
}

std::string WideToUtf8(std::wstring_view s) {
  std::u16string u(s.begin(), s.end());
  return Utf16ToUtf8(u);
}
#endif

bool IsPrint(char32_t r) {
  // Latin-1 first, as Go does: the soft hyphen and no-break space are not printable.
  if (r <= 0xFF) {
    if (r >= 0x20 && r <= 0x7E) return true;
    if (r >= 0xA1 && r <= 0xFF) return r != 0xAD;
    return false;
  }
  return InTable(r, internal::kPrintRanges, internal::kPrintRangesSize);
}

bool IsNumber(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return InTable(r, internal::kNumberRanges, internal::kNumberRangesSize);
}

}  // namespace orvane::base
