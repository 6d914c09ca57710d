// Hexadecimal encoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane::base {

std::string HexEncode(std::span<const uint8_t> bytes);  // lower case
std::string HexEncode(std::string_view bytes);
// Accepts either case; errors on odd length or a non-hex digit.
[[nodiscard]] Result<std::vector<uint8_t>> HexDecode(std::string_view text);

}  // namespace orvane::base
