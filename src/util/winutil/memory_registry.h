// The Linux build's stand-in for the Windows registry: an in-memory tree that
// tests fill, read through the same QueryRegValue as the real one. It holds
// no logic of its own beyond storing values. Thread-safe.
//
// On first use it loads the file named by ORVANE_TEST_REGISTRY, if set, so
// whole programs can be started with a prepared registry. The file is JSON:
// an object whose members are key paths (rooted at "HKLM\" or "HKCU\", or the
// long forms "HKEY_LOCAL_MACHINE\" and "HKEY_CURRENT_USER\") and whose values
// are objects of registry values:
//   {
//     "HKLM\\SOFTWARE\\Policies\\Orvane": {"AdminConsole": "hide"},
//     "HKLM\\SOFTWARE\\Orvane IPN": {
//       "LogTarget": "https://log.example",       (REG_SZ)
//       "Path": {"expand_sz": "%ProgramFiles%"},   (REG_EXPAND_SZ)
//       "MSI": {"dword": 1},                       (REG_DWORD)
//       "Big": {"qword": 5000000000},              (REG_QWORD)
//       "Blob": {"binary": "00ff"}                 (REG_BINARY, hex)
//     }
//   }
// Key paths and value names are case-insensitive, as in the registry.
#pragma once

#ifdef _WIN32
#error "memory_registry.h is the Linux stand-in; Windows uses the real registry"
#endif

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/winutil/registry_value.h"

namespace orvane::winutil::memreg {

// Creates the key (and its parents) when missing.
void SetString(RegRoot root, std::string_view key, std::string_view name, std::string_view value);
void SetExpandString(RegRoot root, std::string_view key, std::string_view name,
                     std::string_view value);
void SetDword(RegRoot root, std::string_view key, std::string_view name, uint32_t value);
void SetQword(RegRoot root, std::string_view key, std::string_view name, uint64_t value);
// Any type with raw bytes.
void SetRaw(RegRoot root, std::string_view key, std::string_view name, uint32_t type,
            std::string data);
void CreateKey(RegRoot root, std::string_view key);
void DeleteValue(RegRoot root, std::string_view key, std::string_view name);
// Deletes the key with all its subkeys.
void DeleteTree(RegRoot root, std::string_view key);
// Makes opening the key fail with access denied (code 5) until cleared.
void SetAccessDenied(RegRoot root, std::string_view key, bool denied);
// Empties the whole tree.
void Clear();

// What QueryRegValue reads: the value, or the failure the real registry
// would give (code 2 for a missing key or value, 5 for a denied key).
[[nodiscard]] std::expected<RegValue, RegFailure> Query(RegRoot root, std::string_view key,
                                                        std::string_view name);

// Adds the keys and values of a JSON document in the format above.
[[nodiscard]] base::Error LoadJson(std::string_view json);
[[nodiscard]] base::Error LoadFile(const std::string& path);

}  // namespace orvane::winutil::memreg
