// The NO_PROXY rules of the SOCKS dialer (golang.org/x/net/proxy's PerHost):
// which destinations bypass the proxy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "types/netip/addr.h"
#include "types/netip/prefix.h"

namespace orvane::netns {

class BypassList {
 public:
  // Comma-separated entries: "a.b.c.d/n" or "x::/n" networks, IP addresses,
  // "*.example.com" zones (the domain and everything under it) and exact
  // host names. Unparsable networks are skipped.
  static BypassList Parse(std::string_view list);

  // Whether a dial to `host` (name or IP literal, no port) goes direct.
  bool Bypass(std::string_view host) const;

 private:
  std::vector<netip::Prefix> networks_;
  std::vector<netip::Addr> ips_;
  std::vector<std::string> zones_;  // with a leading "."
  std::vector<std::string> hosts_;
};

}  // namespace orvane::netns
