/*
 * Parses the NO_PROXY list into networks, IP addresses, domain zones and exact host names, and
 * tells whether a destination host matches any of them. IP literals are compared only with
 * networks and addresses, after IPv4-mapped IPv6 forms are reduced to IPv4. Names are compared
 * only with zones and hosts, byte for byte.
 */
#include "net/netns/per_host.h"

#include <cstdint>
#include <optional>

#include "base/strings.h"

namespace orvane::netns {
namespace {

// One trailing dot is removed, so "example.com." is stored as "example.com".
std::string_view TrimDot(std::string_view s) {
  if (s.ends_with('.')) s.remove_suffix(1);
  return s;
}

// An IP literal, IPv6 possibly with a zone (which the comparison ignores).
std::optional<netip::Addr> ParseIP(std::string_view s) {
  if (auto pct = s.find('%'); pct != std::string_view::npos) s = s.substr(0, pct);
  auto a = netip::ParseAddr(s);
  if (!a) return std::nullopt;
  return *a;
}

// ::ffff:a.b.c.d as a.b.c.d, so IPv4 networks match mapped addresses.
netip::Addr Unmap(const netip::Addr& a) {
  const auto& b = a.bytes();
  if (!a.Is6()) return a;
  for (int i = 0; i < 10; ++i) {
    if (b[i] != 0) return a;
  }
  if (b[10] != 0xff || b[11] != 0xff) return a;
  return netip::Addr::V4(b[12], b[13], b[14], b[15]);
}

// Different address lengths never match. The bits are compared a byte at a time with the last byte
// masked, so /20 compares two full bytes and the top 4 bits of the third.
bool Contains(const netip::Prefix& p, const netip::Addr& a) {
  if (p.addr().BitLen() != a.BitLen()) return false;
  const auto& x = p.addr().bytes();
  const auto& y = a.bytes();
  int bits = p.bits();
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
    if ((x[i] & mask) != (y[i] & mask)) return false;
  }
  return true;
}

}  // namespace

BypassList BypassList::Parse(std::string_view list) {
  BypassList b;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view entry = base::Trim(list.substr(0, comma), base::kSpaceAndTab);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (entry.empty()) continue;
    if (entry.find('/') != std::string_view::npos) {
      // Any entry with a slash is treated only as a network; an unparsable one is dropped, not
      // tried again as a host.
      if (auto p = netip::ParsePrefix(entry)) b.networks_.push_back(*p);
      continue;
    }
    if (auto ip = ParseIP(entry)) {
      b.ips_.push_back(*ip);
      continue;
    }
    if (entry.starts_with("*.")) {
      // The leading dot is kept: "*.example.com" is stored as ".example.com".
      b.zones_.emplace_back(TrimDot(entry.substr(1)));
      continue;
    }
    b.hosts_.emplace_back(TrimDot(entry));
  }
  return b;
}

bool BypassList::Bypass(std::string_view host) const {
  if (auto ip = ParseIP(host)) {
    netip::Addr a = Unmap(*ip);
    for (const auto& n : networks_) {
      if (Contains(n, a)) return true;
    }
    for (const auto& b : ips_) {
      if (Unmap(b) == a) return true;
    }
    return false;
  }
  for (const auto& z : zones_) {
    // The zone ".example.com" matches "a.example.com" by suffix, and "example.com" itself by the
    // text after the dot.
    if (host.ends_with(z) || host == std::string_view(z).substr(1)) return true;
  }
  for (const auto& h : hosts_) {
    if (h == host) return true;
  }
  return false;
}

}  // namespace orvane::netns
