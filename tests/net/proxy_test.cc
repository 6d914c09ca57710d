/*
 * Tests how ProxyConfig picks a proxy for a URL. The URL's scheme selects http_proxy or
 * https_proxy. Entries in no_proxy force a direct connection, and so do loopback hosts. An entry
 * may be a name, a dotted suffix, a CIDR range, a single IP, a host:port pair or "*". ProxyText
 * turns each answer into one string that the tests compare.
 */
#include "net/http/proxy.h"

#include <gtest/gtest.h>

namespace orvane::net::http {
namespace {

// The result becomes "error: <message>", "direct" when ProxyFor gives an empty optional, or the
// chosen proxy's host:port. Calling value() on the parse assumes every target is a valid URL.
std::string ProxyText(const ProxyConfig& c, const std::string& target) {
  auto p = c.ProxyFor(url::Parse(target).value());
  if (!p) return "error: " + p.error().message();
  return *p ? (*p)->HostPortOrDefault() : "direct";
}

TEST(ProxyConfigTest, ChoosesProxyBySchemeAndHonoursNoProxyRules) {
  ProxyConfig c;
  c.http_proxy = "plain.proxy:3128";
  c.https_proxy = "http://secure.proxy:8080";
  c.no_proxy = "internal.example, .sub.example,10.0.0.0/8, 192.168.1.5 ,only.port:8443";
  struct Case {
    std::string target, want;
  } cases[] = {
      {"http://example.com/", "plain.proxy:3128"},
      {"https://example.com/", "secure.proxy:8080"},
      {"https://internal.example/", "direct"},
      {"https://a.internal.example/", "direct"},
      {"https://sub.example/", "secure.proxy:8080"},  // leading dot: subdomains only
      {"https://x.sub.example/", "direct"},
      {"https://10.1.2.3/", "direct"},
      {"https://11.1.2.3/", "secure.proxy:8080"},
      {"https://192.168.1.5/", "direct"},
      {"https://only.port:8443/", "direct"},
      {"https://only.port/", "secure.proxy:8080"},
      {"https://localhost/", "direct"},
      {"https://127.0.0.1:9/", "direct"},
      {"https://[::1]:9/", "direct"},
  };
  // The target is streamed into the failure message, so a failing row names itself.
  for (const auto& k : cases) EXPECT_EQ(ProxyText(c, k.target), k.want) << k.target;
}

TEST(ProxyConfigTest, StarInNoProxyDisablesEveryProxy) {
  ProxyConfig c;
  c.https_proxy = "proxy:1";
  c.no_proxy = "*";
  EXPECT_EQ(ProxyText(c, "https://example.com/"), "direct");
}

#ifndef _WIN32
// An empty upper-case NO_PROXY does not hide the lower-case no_proxy, so skip.example still goes
// direct. A non-empty HTTPS_PROXY wins over https_proxy.
TEST(ProxyConfigTest, ReadsUpperCaseBeforeLowerCaseVariables) {
  setenv("HTTPS_PROXY", "upper:1", 1);
  setenv("https_proxy", "lower:2", 1);
  setenv("NO_PROXY", "", 1);
  setenv("no_proxy", "skip.example", 1);
  ProxyConfig c = ProxyConfig::FromEnvironment();
  // The variables are removed before the checks, which shows the config keeps its own copy of what
  // it read.
  unsetenv("HTTPS_PROXY");
  unsetenv("https_proxy");
  unsetenv("NO_PROXY");
  unsetenv("no_proxy");
  EXPECT_EQ(ProxyText(c, "https://example.com/"), "upper:1");
  EXPECT_EQ(ProxyText(c, "https://skip.example/"), "direct");
}
#endif

}  // namespace
}  // namespace orvane::net::http
