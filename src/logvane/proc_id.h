// The random per-process ID that stamps every record.
#pragma once

#include <cstdint>

namespace orvane::logvane {

// The ID for a drawn number: 0 (which would mean "not stamped") becomes 7.
constexpr uint32_t ProcIDFromDraw(uint32_t drawn) { return drawn == 0 ? 7 : drawn; }

// Four bytes from the system's cryptographic random source, read as an
// unsigned little-endian number, through ProcIDFromDraw.
uint32_t RandomProcID();

}  // namespace orvane::logvane
