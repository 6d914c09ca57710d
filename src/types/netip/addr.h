// An IP address (IPv4 or IPv6, no zone), with the text forms of Go's
// net/netip: dotted decimal for IPv4; RFC 5952 for IPv6, with IPv4-mapped
// addresses written "::ffff:a.b.c.d". The zero Addr is "no address" and its
// text is empty.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::base {
class Formatter;
}

namespace orvane::netip {

class Addr {
 public:
  static constexpr std::string_view kGoTypeName = "netip.Addr";

  Addr() = default;  // invalid (no address)
  static Addr V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
  static Addr V6(const std::array<uint8_t, 16>& bytes);

  bool IsValid() const { return bits_ != 0; }
  bool Is4() const { return bits_ == 32; }
  bool Is6() const { return bits_ == 128; }
  // 32 or 128; 0 for the zero Addr.
  int BitLen() const { return bits_; }
  // The address bytes: IPv4 in the last four bytes' first four positions
  // (bytes()[0..3]); IPv6 all sixteen.
  const std::array<uint8_t, 16>& bytes() const { return bytes_; }

  // Text form; "" for the zero Addr, "invalid IP" never occurs.
  std::string String() const;

  bool operator==(const Addr&) const = default;
  auto operator<=>(const Addr&) const = default;

 private:
  std::array<uint8_t, 16> bytes_{};
  uint8_t bits_ = 0;
};

// Parses an IPv4 (four decimal fields, no leading zeros) or IPv6 address
// (with "::" compression and an optional trailing dotted IPv4 part).
// Zones ("%eth0") are rejected. Errors read "ParseAddr(%q): <reason>".
[[nodiscard]] base::Result<Addr> ParseAddr(std::string_view text);

// JSON text hooks: the empty text is the zero Addr. On error `out` is unchanged.
[[nodiscard]] base::Error UnmarshalText(std::string_view text, Addr& out);
void AppendText(std::string& out, const Addr& a);

void FormatValue(base::Formatter& f, const Addr& a);

}  // namespace orvane::netip
