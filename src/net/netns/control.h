// Binding of the program's own sockets to the physical default route: a
// per-socket hook run after the socket is created and before it connects.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "net/conn/tcp_dialer.h"
#include "net/interfaces/default_route.h"

namespace orvane::netns {

// Socket options of the binding (Windows values).
inline constexpr int kLevelIP = 0;         // IPPROTO_IP
inline constexpr int kLevelIPv6 = 41;      // IPPROTO_IPV6
inline constexpr int kOptUnicastIf = 31;   // IP_UNICAST_IF and IPV6_UNICAST_IF

// What the hook asks of the system; the defaults are the real calls.
struct BindSeams {
  // GetWindowsDefault; null: interfaces::GetWindowsDefault.
  std::function<base::Result<std::optional<interfaces::Adapter>>(int family)> default_route;
  // Sets an integer socket option (the value as stored, byte order already
  // applied); null: setsockopt on Windows, a no-op elsewhere.
  std::function<base::Error(net::NativeSocket s, int level, int option, uint32_t value)> set_option;
};

// controlC. Loopback destinations ("127." and "[::1]:") are never bound.
// "tcp4"/"udp4" bind for IPv4, "tcp6"/"udp6" for IPv6, "tcp"/"udp" both
// (IPv4 first), other networks nothing. IPv4: IP_UNICAST_IF = the chosen
// interface index in network byte order; IPv6: IPV6_UNICAST_IF = the index
// in host byte order; 0 (unbound) when no default route exists. A failure of
// the route query or of the option fails the dial. Stateless: the routes are
// queried for every socket.
[[nodiscard]] base::Error ControlC(std::string_view network, std::string_view address, net::NativeSocket s,
                                   const BindSeams& seams = {});

// ControlC as the TCP dialer's hook.
net::SocketControl MakeControl(BindSeams seams = {});

}  // namespace orvane::netns
