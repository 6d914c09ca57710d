// The address readers behind ParseAddr, for the prefix reader's fast path.
// Internal to netip.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvane::netip::internal {

// Reads an IPv6 address without a zone into `ip`; on failure returns the
// reason ParseAddr words its error with (ip then holds partial results).
std::string_view ParseV6(std::string_view s, std::array<uint8_t, 16>& ip);

}  // namespace orvane::netip::internal
