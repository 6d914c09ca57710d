#include "net/netns/control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"

namespace orvane::netns {
namespace {

using interfaces::Adapter;

// Default routes of the scripted machine: IPv4 through interface 7, IPv6
// through interface 9 (or none), and what the hook set.
struct Machine {
  bool has_v6_route = true;
  base::Error route_error;
  std::vector<std::string> calls;

  BindSeams Seams() {
    return BindSeams{
        .default_route = [this](int family) -> base::Result<std::optional<Adapter>> {
          calls.push_back(base::Sprintf("route %d", family));
          if (route_error) return base::Fail(route_error);
          if (family == interfaces::kFamilyIPv6 && !has_v6_route) return std::optional<Adapter>();
          return std::optional<Adapter>(Adapter{.if_index = 7, .ipv6_if_index = 9});
        },
        .set_option = [this](net::NativeSocket, int level, int option, uint32_t value) -> base::Error {
          calls.push_back(base::Sprintf("setsockopt %d %d %#08x", level, option, value));
          return {};
        },
    };
  }
};

TEST(ControlCTest, BindsPerNetworkAndNeverLoopback) {
  struct Case {
    std::string network, address;
    std::vector<std::string> want;
  };
  // IPv4's index goes in network byte order (7 -> 0x07000000), IPv6's in
  // host order.
  std::vector<Case> cases = {
      {"tcp4", "127.0.0.1:443", {}},
      {"tcp4", "127.8.9.10:443", {}},
      {"tcp6", "[::1]:443", {}},
      {"tcp4", "192.0.2.1:443", {"route 2", "setsockopt 0 31 0x07000000"}},
      {"udp4", "192.0.2.1:53", {"route 2", "setsockopt 0 31 0x07000000"}},
      {"tcp6", "[2001:db8::1]:443", {"route 23", "setsockopt 41 31 0x00000009"}},
      {"tcp", "log.example:443",
       {"route 2", "setsockopt 0 31 0x07000000", "route 23", "setsockopt 41 31 0x00000009"}},
      {"ip4", "192.0.2.1:0", {}},
  };
  for (const auto& c : cases) {
    Machine m;
    EXPECT_FALSE(ControlC(c.network, c.address, 0, m.Seams())) << c.network << " " << c.address;
    EXPECT_EQ(m.calls, c.want) << c.network << " " << c.address;
  }
}

TEST(ControlCTest, MissingIPv6RouteLeavesTheSocketUnbound) {
  Machine m;
  m.has_v6_route = false;
  EXPECT_FALSE(ControlC("tcp6", "[2001:db8::1]:443", 0, m.Seams()));
  EXPECT_EQ(m.calls, (std::vector<std::string>{"route 23", "setsockopt 41 31 0x00000000"}));
}

TEST(ControlCTest, RouteQueryFailureFailsTheDial) {
  Machine m;
  m.route_error = base::Error::FromOs("The parameter is incorrect.", 87);
  base::Error e = ControlC("tcp", "192.0.2.1:443", 0, m.Seams());
  EXPECT_EQ(e.message(), "The parameter is incorrect.");
  EXPECT_EQ(m.calls, std::vector<std::string>{"route 2"});
}

}  // namespace
}  // namespace orvane::netns
