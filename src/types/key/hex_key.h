// Shared parsing of the "<prefix><64 hex digits>" key texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::key::internal {

// Errors: "key hex string doesn't have expected type prefix <prefix>",
// "key hex has the wrong size, got <n> want 64", "invalid hex character in key".
[[nodiscard]] base::Error ParseHexKey(std::string_view text, std::string_view prefix,
                                      std::array<uint8_t, 32>& out);
void AppendHexKey(std::string& out, std::string_view prefix, const std::array<uint8_t, 32>& raw);

}  // namespace orvane::key::internal
