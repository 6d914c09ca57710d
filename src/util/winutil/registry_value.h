// The one raw registry operation the readers need: open a key read-only,
// read one value's type and bytes, close the key. On Windows this is the
// real registry; on Linux the in-memory stand-in (memory_registry.h).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::winutil {

enum class RegRoot { kLocalMachine, kCurrentUser };

// Value types, with the registry's own numbers.
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;
inline constexpr uint32_t kRegQword = 11;

// The system's file-not-found code: a missing key or value.
inline constexpr uint32_t kErrorFileNotFound = 2;

struct RegValue {
  uint32_t type = 0;
  std::string data;  // the stored bytes (UTF-16LE for texts, little-endian numbers)
};

struct RegFailure {
  enum class Stage { kOpenKey, kReadValue };
  Stage stage;
  base::Error error;  // carries the system's code (2 for missing)
};

// Opens root\key_path with KEY_READ (the process's native view), reads the
// value called name and closes the key. Any thread.
[[nodiscard]] std::expected<RegValue, RegFailure> QueryRegValue(RegRoot root,
                                                                std::string_view key_path,
                                                                std::string_view name);

}  // namespace orvane::winutil
