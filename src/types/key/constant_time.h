// Comparison of secret bytes whose running time does not depend on where the
// inputs differ.
#pragma once

#include <cstdint>
#include <span>

namespace orvane::key {

// True when a and b hold the same bytes. Inputs of different lengths compare
// unequal at once (lengths are not secret); otherwise every byte is visited.
[[nodiscard]] bool ConstantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace orvane::key
