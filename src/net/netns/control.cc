/*
 * Restricts each socket to the physical default route's interface through the unicast-interface
 * socket options. ControlC picks the families from the network name, and Bind asks for the default
 * adapter and sets the option. BindSeams lets both steps be replaced; the option setter defaults
 * to the platform's SetSocketOption. MakeControl captures the seams in a closure for the dialer.
 */
#include "net/netns/control.h"

namespace orvane::netns {
namespace {

// Reverses the four bytes: index 7 (0x00000007) becomes 0x07000000, which is network order on a
// little-endian host.
uint32_t ToNetworkOrder(uint32_t v) {
  return ((v & 0xff) << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | (v >> 24);
}

base::Error Bind(int family, net::NativeSocket s, const BindSeams& seams) {
  auto adapter = seams.default_route ? seams.default_route(family) : interfaces::GetWindowsDefault(family);
  if (!adapter) return adapter.error();
  // A failed query fails the dial. When no route is found, the option is still set, with index 0.
  uint32_t index = *adapter ? (*adapter)->IndexFor(family) : 0;
  if (family == interfaces::kFamilyIPv4) return seams.set_option(s, kLevelIP, kOptUnicastIf, ToNetworkOrder(index));
  return seams.set_option(s, kLevelIPv6, kOptUnicastIf, index);
}

}  // namespace

// Defined per platform: setsockopt on Windows, nothing elsewhere.
base::Error SetSocketOption(net::NativeSocket s, int level, int option, uint32_t value);

base::Error ControlC(std::string_view network, std::string_view address, net::NativeSocket s,
                     const BindSeams& seams_in) {
  // Loopback cannot be reached through a physical interface.
  if (address.starts_with("127.") || address.starts_with("[::1]:")) return {};
  // The seams are copied so the default setter can be filled in without changing the caller's
  // seams.
  BindSeams seams = seams_in;
  if (!seams.set_option) seams.set_option = SetSocketOption;
  bool v4 = false, v6 = false;
  if (network == "tcp4" || network == "udp4") {
    v4 = true;
  } else if (network == "tcp6" || network == "udp6") {
    v6 = true;
  } else if (network == "tcp" || network == "udp") {
    // The first failure returns at once, so IPv6 is not tried after an IPv4 error.
    v4 = v6 = true;
  }
  if (v4) {
    if (auto e = Bind(interfaces::kFamilyIPv4, s, seams)) return e;
  }
  if (v6) {
    if (auto e = Bind(interfaces::kFamilyIPv6, s, seams)) return e;
  }
  return {};
}

net::SocketControl MakeControl(BindSeams seams) {
  return [seams = std::move(seams)](std::string_view network, std::string_view address, net::NativeSocket s) {
    return ControlC(network, address, s, seams);
  };
}

}  // namespace orvane::netns
