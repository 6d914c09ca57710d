// Facts about the running system that the host information needs; one
// implementation per platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::hostinfo::internal {

// The computer's host name ("" when unknown).
std::string Hostname();
// The Windows version text, computed afresh ("" off Windows).
std::string OSVersionUncached();

#ifdef _WIN32
// The "UBR" DWORD of HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion (64-bit
// view); nullopt when the key or value cannot be read or is not a DWORD.
std::optional<uint32_t> ReadUBR();
#endif

}  // namespace orvane::hostinfo::internal
