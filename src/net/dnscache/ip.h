// Address helpers shared by the resolver and the racing dialer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "types/netip/addr.h"

namespace orvane::dnscache {

// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) as the plain IPv4 address;
// every other address unchanged.
netip::Addr Unmap(const netip::Addr& a);

// 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 or fc00::/7 (after unmapping).
bool IsPrivate(const netip::Addr& a);

// "ip:port", with IPv6 in square brackets.
std::string JoinAddrPort(const netip::Addr& a, std::string_view port);

}  // namespace orvane::dnscache
