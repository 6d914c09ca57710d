#include "types/key/hex_key.h"

#include "base/format.h"
#include "base/strings.h"

namespace orvane::key::internal {
namespace {

// Digit values by byte, 0xFF for a byte that is not a hex digit: a table
// read instead of range tests, whose branches random digits mispredict
// (every node of a network map carries a key).
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int v = base::HexDigitValue(static_cast<char>(c));
    t[static_cast<size_t>(c)] = v < 0 ? 0xFF : static_cast<uint8_t>(v);
  }
  return t;
}();

}  // namespace

base::Error ParseHexKey(std::string_view text, std::string_view prefix, std::array<uint8_t, 32>& out) {
  if (!text.starts_with(prefix)) {
    return base::Errorf("key hex string doesn't have expected type prefix %s", prefix);
  }
  std::string_view hex = text.substr(prefix.size());
  if (hex.size() != 2 * out.size()) {
    return base::Errorf("key hex has the wrong size, got %d want %d", hex.size(), 2 * out.size());
  }
  std::array<uint8_t, 32> raw{};
  unsigned bad = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    uint8_t hi = kHexValues[static_cast<unsigned char>(hex[2 * i])];
    uint8_t lo = kHexValues[static_cast<unsigned char>(hex[2 * i + 1])];
    bad |= hi | lo;
    raw[i] = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
  }
  // Any 0xFF entry sets the high bits, which no digit value has.
  if (bad & 0xF0) return base::Error("invalid hex character in key");
  out = raw;
  return {};
}

void AppendHexKey(std::string& out, std::string_view prefix, const std::array<uint8_t, 32>& raw) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + prefix.size() + 2 * raw.size());
  out.append(prefix);
  for (uint8_t b : raw) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
}

}  // namespace orvane::key::internal
