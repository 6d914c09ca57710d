/*
 * Converts a Guid to and from its 36-character text form and tests it for all zeros. ParseGuid
 * reads the hex pairs in text order into 16 bytes, packs the first eight big-endian into data1,
 * data2 and data3, and copies the rest into data4. GuidString prints the same fields back in upper
 * case with braces, so the two round-trip.
 */
#include "kivo/guid.h"

#include <cstdio>

#include "base/strings.h"

namespace orvane::kivo {
bool Guid::IsZero() const {
  if (data1 != 0 || data2 != 0 || data3 != 0) return false;
  for (uint8_t b : data4) {
    if (b != 0) return false;
  }
  return true;
}

base::Result<Guid> ParseGuid(std::string_view text) {
  auto bad = [&] {
    return base::Fail(base::Error("invalid GUID \"" + std::string(text) + "\"",
                                  base::ErrorKind::kInvalidArgument));
  };
  std::string_view s = text;
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  // Dashes must sit at offsets 8, 13, 18 and 23, which leaves 32 hex digits, exactly the 16 bytes
  // filled below.
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return bad();
  uint8_t bytes[16];
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '-') {
      ++i;
      continue;
    }
    int hi = base::HexDigitValue(s[i]), lo = base::HexDigitValue(s[i + 1]);
    if (hi < 0 || lo < 0) return bad();
    bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 2;
  }
  Guid g;
  g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  g.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  g.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
  return g;
}

std::string GuidString(const Guid& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2],
                g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

}  // namespace orvane::kivo
