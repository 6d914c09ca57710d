#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "net/netns/netns.h"
#include "net/netns/per_host.h"

namespace orvane::netns {
namespace {

std::string Describe(const std::map<std::string, std::string>& vars) {
  auto p = SocksFromEnvironment([&](std::string_view name) {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  });
  if (!p) return "direct";
  std::string s = p->address;
  if (p->auth) s += " auth " + p->auth->user + "/" + p->auth->password;
  if (!p->no_proxy.empty()) s += " bypass " + p->no_proxy;
  return s;
}

TEST(SocksFromEnvironmentTest, AllProxyForms) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string want;
  };
  std::vector<Case> cases = {
      {{}, "direct"},
      {{{"ALL_PROXY", "socks5://proxy.corp"}}, "proxy.corp:1080"},
      {{{"ALL_PROXY", "socks5h://proxy.corp:1081"}}, "proxy.corp:1081"},
      {{{"ALL_PROXY", "socks5://[2001:db8::5]"}}, "[2001:db8::5]:1080"},
      {{{"ALL_PROXY", "socks5://alice:s3cret@proxy.corp:1080"}}, "proxy.corp:1080 auth alice/s3cret"},
      {{{"all_proxy", "socks5://proxy.corp"}}, "proxy.corp:1080"},
      {{{"ALL_PROXY", "socks5://upper"}, {"all_proxy", "socks5://lower"}}, "upper:1080"},
      {{{"ALL_PROXY", "socks5://proxy.corp"}, {"no_proxy", "10.0.0.0/8"}}, "proxy.corp:1080 bypass 10.0.0.0/8"},
      {{{"ALL_PROXY", "http://proxy.corp:3128"}}, "direct"},
      {{{"ALL_PROXY", "socks4://proxy.corp"}}, "direct"},
      {{{"ALL_PROXY", "not a url"}}, "direct"},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& [k, v] : c.vars) name += k + "=" + v + " ";
    EXPECT_EQ(Describe(c.vars), c.want) << name;
  }
}

TEST(BypassListTest, HostsZonesAddressesAndNetworks) {
  auto b = BypassList::Parse(" internal.corp, *.lab.example ,192.0.2.7, 10.0.0.0/8, 2001:db8::/32, bad/99");
  struct Case {
    std::string host;
    bool bypass;
  };
  std::vector<Case> cases = {
      {"internal.corp", true},   {"www.internal.corp", false}, {"lab.example", true},
      {"a.b.lab.example", true}, {"xlab.example", false},      {"192.0.2.7", true},
      {"192.0.2.8", false},      {"10.200.3.4", true},         {"::ffff:10.1.1.1", true},
      {"2001:db8::99", true},    {"2001:db9::1", false},       {"log.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(b.Bypass(c.host), c.bypass) << c.host;
}

}  // namespace
}  // namespace orvane::netns
