/*
 * Picks the adapter whose default route has the lowest combined cost. Loopback adapters, adapters
 * disabled for the family, adapters that are not up and the product's tunnel adapters are left out
 * first. ChooseDefault works only on the lists it is given; GetWindowsDefault feeds it the
 * system's adapter list and route table.
 */
#include "net/interfaces/default_route.h"

#include <map>

namespace orvane::interfaces {

bool IsProductTunnel(const Adapter& a) {
  return a.type == kTypePropVirtual && (a.description.find("Orvane Tunnel") != std::string::npos ||
                                        a.description.find("Wintun Userspace Tunnel") != std::string::npos);
}

std::optional<Adapter> ChooseDefault(const std::vector<Adapter>& adapters, const std::vector<Route>& routes,
                                     int family) {
  // Kept adapters are keyed by LUID so each route can find its adapter; on a repeated LUID the
  // first adapter is kept.
  std::map<uint64_t, const Adapter*> kept;
  for (const Adapter& a : adapters) {
    if (a.type == kTypeSoftwareLoopback) continue;
    if (family == kFamilyIPv4 ? !a.ipv4_enabled : !a.ipv6_enabled) continue;
    if (a.oper_status != kOperStatusUp) continue;
    if (IsProductTunnel(a)) continue;
    kept.emplace(a.luid, &a);
  }
  const Adapter* best = nullptr;
  uint32_t best_cost = 0;
  for (const Route& r : routes) {
    // Only default routes count. For example, route metric 0 plus adapter metric 25 costs 25,
    // which beats 10 + 20 = 30.
    if (r.prefix_length != 0) continue;
    auto it = kept.find(r.luid);
    if (it == kept.end()) continue;
    const Adapter* a = it->second;
    // Unsigned 32-bit sum, as the system adds metrics.
    uint32_t cost = r.metric + (family == kFamilyIPv4 ? a->ipv4_metric : a->ipv6_metric);
    // A strict comparison, so on equal cost the earlier route keeps its place.
    if (!best || cost < best_cost) {
      best = a;
      best_cost = cost;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

base::Result<std::optional<Adapter>> GetWindowsDefault(int family) {
  auto adapters = SystemAdapters(family);
  if (!adapters) return base::Fail(adapters.error());
  auto routes = SystemRoutes(family);
  if (!routes) return base::Fail(routes.error());
  return ChooseDefault(*adapters, *routes, family);
}

}  // namespace orvane::interfaces
