#include "win/ui/setup/upgrade_code.h"

#include "base/format.h"
#include "base/strings.h"

namespace orvane::ui {
base::Result<upgradeCode> ParseUpgradeCode(std::string_view text) {
  auto invalid = [&] {
    return base::Fail(base::Errorf("invalid upgrade code %q", text).WithKind(base::ErrorKind::kInvalidArgument));
  };
  constexpr std::string_view kShape = "{00000000-0000-0000-0000-000000000000}";
  if (text.size() != kShape.size()) return invalid();
  // The digits in text order, as 32 nibbles.
  std::array<uint8_t, 32> nibbles{};
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] != '0') {
      if (text[i] != kShape[i]) return invalid();
      continue;
    }
    const int v = base::HexDigitValue(text[i]);
    if (v < 0) return invalid();
    nibbles[n++] = static_cast<uint8_t>(v);
  }
  std::array<uint8_t, 16> big{};  // the bytes in text order
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  // Data1 (4 bytes), Data2 and Data3 (2 bytes each) are stored little-endian;
  // Data4 keeps text order.
  upgradeCode out{};
  for (size_t i = 0; i < 4; ++i) out[i] = big[3 - i];
  out[4] = big[5];
  out[5] = big[4];
  out[6] = big[7];
  out[7] = big[6];
  for (size_t i = 8; i < 16; ++i) out[i] = big[i];
  return out;
}

}  // namespace orvane::ui
