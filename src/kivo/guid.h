// A 128-bit identifier in the Windows GUID layout, and its registry-style
// text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::kivo {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  bool IsZero() const;
  auto operator<=>(const Guid&) const = default;
};

// Parses the text form; the braces are optional, hex digits of either case.
// Anything else is an invalid-argument error.
[[nodiscard]] base::Result<Guid> ParseGuid(std::string_view text);
// Upper-case form with braces.
std::string GuidString(const Guid& g);

}  // namespace orvane::kivo
