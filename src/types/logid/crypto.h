// The randomness log IDs need, from the platform (RtlGenRandom on Windows,
// getrandom elsewhere); their digest is base/sha256.h. Internal to logid.
// Any thread.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"
#include "types/logid/logid.h"

namespace orvane::logid::internal {

// Fills `out` from the system's cryptographic random source.
[[nodiscard]] base::Error FillRandom(std::span<uint8_t> out);

}  // namespace orvane::logid::internal
