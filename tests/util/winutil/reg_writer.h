// Writes test values under HKEY_LOCAL_MACHINE: the real registry on Windows
// (Wine runs tests as an administrator), the in-memory stand-in on Linux.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::winutil::testing {

void WriteString(std::string_view key, std::string_view name, std::string_view value);
void WriteExpandString(std::string_view key, std::string_view name, std::string_view value);
void WriteDword(std::string_view key, std::string_view name, uint32_t value);
void WriteQword(std::string_view key, std::string_view name, uint64_t value);
// Removes the key and everything under it; a missing key is fine.
void DeleteTree(std::string_view key);

}  // namespace orvane::winutil::testing
