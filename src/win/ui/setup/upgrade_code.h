// Upgrade codes of installer bundles: GUIDs in the registry's text form.
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace orvane::ui {

// The 16 bytes of a GUID in memory order (Data1..Data3 little-endian, as
// the system stores a GUID); two codes match when all bytes are equal.
using upgradeCode = std::array<uint8_t, 16>;

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits of
// either case), nothing else: no missing braces, no other digit counts, and
// unlike the system's CLSIDFromString no program-id lookup in the registry.
// Error: "invalid upgrade code %q" (kind InvalidArgument).
[[nodiscard]] base::Result<upgradeCode> ParseUpgradeCode(std::string_view text);

}  // namespace orvane::ui
