#include "net/interfaces/default_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::interfaces {
namespace {

Adapter Physical(uint64_t luid, uint32_t index, uint32_t metric = 25) {
  return Adapter{.luid = luid, .if_index = index, .ipv6_if_index = index, .type = 6 /* ethernet */,
                 .oper_status = kOperStatusUp, .ipv4_enabled = true, .ipv6_enabled = true, .ipv4_metric = metric,
                 .ipv6_metric = metric, .description = "Intel(R) Ethernet Connection"};
}

Adapter Tunnel(uint64_t luid, uint32_t index, std::string description) {
  Adapter a = Physical(luid, index, 5);
  a.type = kTypePropVirtual;
  a.description = std::move(description);
  return a;
}

std::string Chosen(const std::vector<Adapter>& adapters, const std::vector<Route>& routes, int family) {
  auto a = ChooseDefault(adapters, routes, family);
  return a ? std::to_string(a->IndexFor(family)) : "none";
}

// The product's tunnel holds the cheapest default route while the VPN is
// up; the physical adapter is chosen for both families.
TEST(ChooseDefaultTest, TunnelRoutesAreSkippedForBothFamilies) {
  for (std::string desc : {"Orvane Tunnel", "Wintun Userspace Tunnel #2"}) {
    std::vector<Adapter> adapters = {Tunnel(1, 11, desc), Physical(2, 12)};
    std::vector<Route> routes = {{.luid = 1, .prefix_length = 0, .metric = 0},
                                 {.luid = 2, .prefix_length = 0, .metric = 100}};
    EXPECT_EQ(Chosen(adapters, routes, kFamilyIPv4), "12") << desc;
    EXPECT_EQ(Chosen(adapters, routes, kFamilyIPv6), "12") << desc;
  }
}

TEST(ChooseDefaultTest, Choices) {
  Adapter loopback = Physical(1, 1, 0);
  loopback.type = kTypeSoftwareLoopback;
  Adapter down = Physical(2, 2, 0);
  down.oper_status = 2;
  Adapter no_v6 = Physical(3, 3, 0);
  no_v6.ipv6_enabled = false;
  Adapter other_vpn = Physical(4, 4, 0);  // a virtual adapter of someone else: allowed
  other_vpn.type = kTypePropVirtual;
  other_vpn.description = "Other VPN Adapter";
  Adapter wifi = Physical(5, 5, 50);
  Adapter ether = Physical(6, 6, 10);
  Adapter huge = Physical(7, 7, 0xffffffffu);

  struct Case {
    std::string name;
    std::vector<Adapter> adapters;
    std::vector<Route> routes;
    int family;
    std::string want;
  };
  std::vector<Case> cases = {
      {"loopback and down adapters are skipped", {loopback, down, wifi}, {{1, 0, 0}, {2, 0, 0}, {5, 0, 0}},
       kFamilyIPv4, "5"},
      {"adapter disabled for the family", {no_v6, wifi}, {{3, 0, 0}, {5, 0, 100}}, kFamilyIPv6, "5"},
      {"same adapter enabled for IPv4", {no_v6, wifi}, {{3, 0, 0}, {5, 0, 100}}, kFamilyIPv4, "3"},
      {"other virtual adapters are kept", {other_vpn, wifi}, {{4, 0, 0}, {5, 0, 0}}, kFamilyIPv4, "4"},
      {"route plus interface metric", {wifi, ether}, {{5, 0, 0}, {6, 0, 45}}, kFamilyIPv4, "5"},
      {"tie: the route listed first", {wifi, ether}, {{6, 0, 40}, {5, 0, 0}}, kFamilyIPv4, "6"},
      {"only default routes count", {wifi, ether}, {{6, 24, 0}, {5, 0, 500}}, kFamilyIPv4, "5"},
      {"costs add as unsigned 32-bit", {huge, ether}, {{6, 0, 5}, {7, 0, 2}}, kFamilyIPv4, "7"},
      {"no IPv6 default route", {wifi}, {{5, 64, 0}}, kFamilyIPv6, "none"},
      {"route on an unknown adapter", {wifi}, {{99, 0, 0}}, kFamilyIPv4, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Chosen(c.adapters, c.routes, c.family), c.want) << c.name;
}

}  // namespace
}  // namespace orvane::interfaces
