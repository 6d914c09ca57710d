// The two primitives log IDs need, from the platform (BCrypt on Windows,
// the kernel and OpenSSL elsewhere). Internal to logid. Any thread.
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
