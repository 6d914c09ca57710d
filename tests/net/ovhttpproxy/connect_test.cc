// The CONNECT hooks against the fixture's tinyproxy (Basic authentication
// "proxyuser"/"proxypass") on 127.0.0.1.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "envknob/env.h"
#include "net/fixture_env.h"
#include "net/http/client.h"
#include "net/ovhttpproxy/auth_header.h"

namespace orvane::ovhttpproxy {
namespace {

class ConnectHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = testing::FixtureEnv();
    if (env_["READY"] != "1") GTEST_SKIP() << "fixture servers are not running (run through ctest)";
  }

  // Sends one request through the proxy and returns the hooks' lines. The
  // request's own outcome (a TLS failure against a test certificate) does
  // not matter here.
  std::vector<std::string> ConnectThrough(const std::string& proxy_url) {
    std::vector<std::string> lines;
    std::mutex mu;
    net::http::ClientOptions co;
    auto proxy = *net::url::Parse(proxy_url);
    co.proxy = [proxy](const net::url::Url&) -> base::Result<std::optional<net::url::Url>> { return proxy; };
    SetTransportGetProxyConnectHeader(co, {.logf = [&](const base::LogLine& l) {
                                             std::lock_guard lock(mu);
                                             lines.emplace_back(l.text);
                                           }});
    net::http::Client client(std::move(co));
    (void)client.Get(base::Context::Background(), Target());
    return lines;
  }
  std::string Target() { return "https://127.0.0.1:" + env_["TLS_TRUSTED"] + "/"; }
  std::string Port() { return env_["PROXY"]; }

  std::map<std::string, std::string> env_;
};

TEST_F(ConnectHookTest, BasicCredentialsFromTheURLOpenTheTunnelAndAreNotLogged) {
  auto lines = ConnectThrough("http://proxyuser:proxypass@127.0.0.1:" + Port());
  std::vector<std::string> want = {
      "ovhttpproxy: CONNECT response from http://proxyuser:xxxxx@127.0.0.1:" + Port() + " for target \"127.0.0.1:" +
      env_["TLS_TRUSTED"] + "\" (auth \"Basic...(34 total bytes)\"): 200 Connection established",
  };
  EXPECT_EQ(lines, want);
}

TEST_F(ConnectHookTest, RefusedCredentialsShowTheProxysAnswer) {
  ASSERT_FALSE(envknob::Setenv("OV_DEBUG_FAKE_PROXY_AUTH", "Basic d3Jvbmc6d3Jvbmc="));
  auto lines = ConnectThrough("http://127.0.0.1:" + Port());
  ASSERT_FALSE(envknob::Unsetenv("OV_DEBUG_FAKE_PROXY_AUTH"));
  std::vector<std::string> want = {
      "ovhttpproxy: CONNECT response from http://127.0.0.1:" + Port() + " for target \"127.0.0.1:" +
      env_["TLS_TRUSTED"] + "\" (auth \"Basic...(22 total bytes)\"): 401 Unauthorized",
  };
  EXPECT_EQ(lines, want);
}

}  // namespace
}  // namespace orvane::ovhttpproxy
