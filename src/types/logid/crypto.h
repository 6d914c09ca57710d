// The two primitives log IDs need: random bytes from the platform
// (RtlGenRandom on Windows, getrandom elsewhere) and SHA-256, our own
// (sha256.cc). Internal to logid. Any thread.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"
#include "types/logid/logid.h"

namespace orvane::logid::internal {

// Fills `out` from the system's cryptographic random source.
[[nodiscard]] base::Error FillRandom(std::span<uint8_t> out);

// SHA-256 of `data`.
IDBytes Sha256(std::span<const uint8_t> data);

}  // namespace orvane::logid::internal
