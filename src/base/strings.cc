/*
 * Implements the byte-wise text helpers declared in strings.h. Base64 encoding packs three bytes
 * into a 24-bit value and emits four 6-bit characters. Decoding looks each character up in a
 * 256-entry table built at compile time, where any byte outside the alphabet maps to kNotBase64.
 * It collects the characters in 4-character groups, counting padding so that '=' may end only the
 * last group.
 */
#include "base/strings.h"

#include <array>
#include <cstdint>

#include "base/format.h"

namespace orvane::base {
namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kNotBase64 = -1;

constexpr std::array<int8_t, 256> MakeBase64Values() {
  std::array<int8_t, 256> values{};
  values.fill(kNotBase64);
  for (size_t i = 0; i < kBase64Alphabet.size(); ++i) {
    values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
  }
  return values;
}
constexpr std::array<int8_t, 256> kBase64Values = MakeBase64Values();

Error CorruptBase64(size_t offset) {
  return Errorf("illegal base64 data at input byte %d", offset).WithKind(ErrorKind::kInvalidArgument);
}

}  // namespace

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiToLower(c);
  return out;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiToUpper(c);
  return out;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s, std::string_view cutset) {
  const size_t begin = s.find_first_not_of(cutset);
  // When every byte is in cutset, or s is empty, the result is the empty view at the end of s.
  // Otherwise, for Trim("  ab ", " "), begin is 2 and the last kept byte is 3, giving "ab".
  if (begin == std::string_view::npos) return s.substr(s.size());
  return s.substr(begin, s.find_last_not_of(cutset) - begin + 1);
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kBase64Alphabet[(v >> shift) & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One left-over byte 'M' (0x4D) gives v = 0x4D0000, whose first two 6-bit values 19 and 16
    // print as "TQ==". Two left-over bytes give three characters and one '='.
    const uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out.push_back(kBase64Alphabet[(v >> 18) & 63]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t group = 0;      // the 6-bit values of the group so far
  int in_group = 0;        // characters of the group seen
  int padding = 0;         // '=' seen in the group
  size_t group_start = 0;  // offset of the group's first character
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Line breaks are skipped anywhere, even inside a group, and do not count toward its four
    // characters.
    if (c == '\r' || c == '\n') continue;
    if (in_group == 0) {
      // Nothing may follow a padded group.
      if (padding > 0) return Fail(CorruptBase64(i));
      group_start = i;
    }
    if (c == '=') {
      // Padding fills the last one or two places of a group.
      if (in_group < 2) return Fail(CorruptBase64(i));
      ++padding;
      // A '=' shifts in six zero bits so the group still holds 24 bits; "TQ==" builds 0x4D0000 and
      // keeps only its top byte.
      group <<= 6;
    } else {
      const int8_t v = kBase64Values[static_cast<unsigned char>(c)];
      if (v == kNotBase64 || padding > 0) return Fail(CorruptBase64(i));
      group = group << 6 | static_cast<uint32_t>(v);
    }
    if (++in_group < 4) continue;
    out.push_back(static_cast<char>(group >> 16));
    if (padding < 2) out.push_back(static_cast<char>(group >> 8 & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
    // `padding` stays: a group after a padded one is an error.
    group = 0;
    in_group = 0;
  }
  // An unfinished group is reported at its first character: "TQ=" fails at offset 0.
  if (in_group != 0) return Fail(CorruptBase64(group_start));
  return out;
}

}  // namespace orvane::base
