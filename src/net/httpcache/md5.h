// MD5 digests, only to name cache files after the request address (not for
// anything that needs collision resistance). Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::httpcache {

std::array<uint8_t, 16> Md5(std::string_view data);
// The digest as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);

}  // namespace orvane::httpcache
