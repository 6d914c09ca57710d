// An IP prefix: an address and a prefix length, in CIDR text form
// ("100.64.0.1/32", "::/0"). The address is kept as written (not masked),
// as Go's netip.Prefix does; equality compares address and length.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "types/netip/addr.h"

namespace orvane::netip {

class Prefix {
 public:
  static constexpr std::string_view kGoTypeName = "netip.Prefix";

  Prefix() = default;  // invalid
  // Requires a valid address and 0 <= bits <= addr.BitLen(); otherwise the
  // result is the invalid Prefix.
  Prefix(Addr addr, int bits);

  bool IsValid() const { return addr_.IsValid(); }
  const Addr& addr() const { return addr_; }
  int bits() const { return bits_; }

  // "addr/bits"; "invalid Prefix" for the zero Prefix.
  std::string String() const;

  bool operator==(const Prefix&) const = default;
  auto operator<=>(const Prefix&) const = default;

 private:
  Addr addr_;
  // Two bytes, not four: a prefix is 20 bytes, and a map holds many.
  int16_t bits_ = -1;
};

// Parses "addr/bits". Bits are decimal without sign or leading zeros and
// within the address family's length. Errors read "netip.ParsePrefix(%q): <reason>".
[[nodiscard]] base::Result<Prefix> ParsePrefix(std::string_view text);

// The two default routes.
Prefix AllIPv4();  // 0.0.0.0/0
Prefix AllIPv6();  // ::/0

// JSON text hooks. On error `out` is unchanged.
[[nodiscard]] base::Error UnmarshalText(std::string_view text, Prefix& out);
void AppendText(std::string& out, const Prefix& p);

void FormatValue(base::Formatter& f, const Prefix& p);

}  // namespace orvane::netip
