/*
 * Unmap turns an IPv4-mapped IPv6 address back into IPv4 by requiring ten zero bytes and then two
 * 0xff bytes, and IsPrivate tests the unmapped address against the private ranges.
 */
#include "net/dnscache/ip.h"

#include "net/conn/addr.h"

namespace orvane::dnscache {

netip::Addr Unmap(const netip::Addr& a) {
  if (!a.Is6()) return a;
  const auto& b = a.bytes();
  for (int i = 0; i < 10; i++) {
    if (b[i] != 0) return a;
  }
  if (b[10] != 0xff || b[11] != 0xff) return a;
  return netip::Addr::V4(b[12], b[13], b[14], b[15]);
}

bool IsPrivate(const netip::Addr& addr) {
  netip::Addr a = Unmap(addr);
  const auto& b = a.bytes();
  if (a.Is4()) {
    // (b[1] & 0xf0) == 16 keeps 172.16 through 172.31: 172.31 gives 31 & 0xf0 = 16, while 172.32
    // gives 32.
    return b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168);
  }
  // Masking the low bit accepts first bytes 0xfc and 0xfd.
  return a.Is6() && (b[0] & 0xfe) == 0xfc;
}

std::string JoinAddrPort(const netip::Addr& a, std::string_view port) {
  return net::JoinHostPort(a.String(), port);
}

}  // namespace orvane::dnscache
