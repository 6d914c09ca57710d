#include "types/key/hex_key.h"

#include "base/format.h"
#include "base/strings.h"

namespace orvane::key::internal {
base::Error ParseHexKey(std::string_view text, std::string_view prefix, std::array<uint8_t, 32>& out) {
  if (!text.starts_with(prefix)) {
    return base::Errorf("key hex string doesn't have expected type prefix %s", prefix);
  }
  std::string_view hex = text.substr(prefix.size());
  if (hex.size() != 2 * out.size()) {
    return base::Errorf("key hex has the wrong size, got %d want %d", hex.size(), 2 * out.size());
  }
  std::array<uint8_t, 32> raw{};
  for (size_t i = 0; i < raw.size(); ++i) {
    int hi = base::HexDigitValue(hex[2 * i]);
    int lo = base::HexDigitValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return base::Error("invalid hex character in key");
    raw[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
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
