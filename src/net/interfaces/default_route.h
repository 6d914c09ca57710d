// The machine's physical default route per address family: the interface
// whose default route costs least, with the product's own tunnel adapters
// and loopback left out, so that the program's own connections leave
// through the real network while the VPN may hold the preferred route.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvane::interfaces {

// Address families as Windows numbers them.
inline constexpr int kFamilyIPv4 = 2;   // AF_INET
inline constexpr int kFamilyIPv6 = 23;  // AF_INET6

// Adapter types and states that decide what is kept.
inline constexpr uint32_t kTypeSoftwareLoopback = 24;  // IF_TYPE_SOFTWARE_LOOPBACK
inline constexpr uint32_t kTypePropVirtual = 53;       // IF_TYPE_PROP_VIRTUAL (Wintun adapters)
inline constexpr uint32_t kOperStatusUp = 1;           // IfOperStatusUp

// What the choice needs of one adapter (from GetAdaptersAddresses).
struct Adapter {
  uint64_t luid = 0;
  uint32_t if_index = 0;       // IPv4 interface index (IfIndex)
  uint32_t ipv6_if_index = 0;  // IPv6 interface index (Ipv6IfIndex)
  uint32_t type = 0;
  uint32_t oper_status = 0;
  bool ipv4_enabled = false;
  bool ipv6_enabled = false;
  uint32_t ipv4_metric = 0;
  uint32_t ipv6_metric = 0;
  std::string description;  // UTF-8
  std::string name;         // friendly name, UTF-8 (for messages only)

  // The interface index the family's socket option wants.
  uint32_t IndexFor(int family) const { return family == kFamilyIPv6 ? ipv6_if_index : if_index; }
};

// One row of the family's route table (from GetIPForwardTable2).
struct Route {
  uint64_t luid = 0;
  uint8_t prefix_length = 0;
  uint32_t metric = 0;
};

// Whether the adapter is one of the product's tunnels (which must never
// carry the program's own connections): a proprietary virtual adapter whose
// description names the Orvane or Wintun tunnel.
bool IsProductTunnel(const Adapter& a);

// The choice itself: among adapters that are not loopback, are enabled for
// `family`, are up and are not a product tunnel, the one whose default route
// (prefix length 0) costs least (route metric + the adapter's metric for the
// family, as unsigned 32-bit numbers; on a tie the route listed first wins).
// nullopt when no such route exists.
std::optional<Adapter> ChooseDefault(const std::vector<Adapter>& adapters, const std::vector<Route>& routes,
                                     int family);

// The system's adapters for `family`, all interfaces included (Windows: IP
// Helper's GetAdaptersAddresses with GAA_FLAG_INCLUDE_ALL_INTERFACES).
[[nodiscard]] base::Result<std::vector<Adapter>> SystemAdapters(int family);
// The system's route table for `family` (GetIPForwardTable2).
[[nodiscard]] base::Result<std::vector<Route>> SystemRoutes(int family);

// GetWindowsDefault: ChooseDefault over the system's adapters and routes,
// queried afresh. Errors are the system calls' own. Off Windows there is no
// IP Helper: the answer is always nullopt (no binding).
[[nodiscard]] base::Result<std::optional<Adapter>> GetWindowsDefault(int family);

}  // namespace orvane::interfaces
