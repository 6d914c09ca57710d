/*
 * Turns bytes into lower-case hexadecimal text and back. Encoding looks up each byte's high and
 * low four bits in a digit table. Decoding reads the text two characters at a time through
 * HexDigitValue, so either case is accepted.
 */
#include "base/hex.h"

#include "base/format.h"
#include "base/strings.h"

namespace orvane::base {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

Error InvalidByte(char c) {
  return Errorf("encoding/hex: invalid byte: %#U", static_cast<unsigned char>(c))
      .WithKind(ErrorKind::kInvalidArgument);
}

}  // namespace

std::string HexEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xF];
  }
  return out;
}

std::string HexEncode(std::span<const uint8_t> bytes) {
  return HexEncode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<std::vector<uint8_t>> HexDecode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  // j indexes the second digit of each pair, so the loop never reads past the end; for "abc" it
  // decodes "ab", stops with j = 3, and the check below looks at 'c'.
  size_t j = 1;
  for (; j < text.size(); j += 2) {
    const int hi = HexDigitValue(text[j - 1]);
    const int lo = HexDigitValue(text[j]);
    if (hi == kNotHexDigit) return Fail(InvalidByte(text[j - 1]));
    if (lo == kNotHexDigit) return Fail(InvalidByte(text[j]));
    out.push_back(static_cast<uint8_t>((hi << 4) | lo));
  }
  if (text.size() % 2 == 1) {
    // A bad last digit is the more useful error than the odd length.
    if (HexDigitValue(text[j - 1]) == kNotHexDigit) return Fail(InvalidByte(text[j - 1]));
    return Fail(Error("encoding/hex: odd length hex string", ErrorKind::kInvalidArgument));
  }
  return out;
}

}  // namespace orvane::base
