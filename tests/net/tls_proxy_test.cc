// TLS verification and proxies against the fixture's servers (openssl
// s_server per certificate, tinyproxy with Basic authentication).
#include <gtest/gtest.h>

#include <cstdlib>

#include "net/http/client.h"
#include "net/tls/verify.h"
#include "net/fixture_env.h"
#include "net/test_roots.h"
#include "servers/http_test_server.h"

namespace orvane::net::http {
namespace {

using base::Context;

class TlsProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = testing::FixtureEnv();
    if (env_["READY"] != "1") GTEST_SKIP() << "fixture servers are not running (run through ctest)";
    root_pem_ = testing::ReadFixtureFile("root.pem");
    ASSERT_TRUE(testing::TrustTestRoot(root_pem_));
  }
  void TearDown() override {
    if (!root_pem_.empty()) testing::UntrustTestRoot(root_pem_);
  }
  std::string Url(const std::string& server) { return "https://127.0.0.1:" + env_["TLS_" + server] + "/"; }

  std::map<std::string, std::string> env_;
  std::string root_pem_;
};

TEST_F(TlsProxyTest, TrustedChainPassesSystemVerification) {
  Client client;
  auto r = client.Get(Context::Background(), Url("TRUSTED"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->status_code, 200);
}

TEST_F(TlsProxyTest, SystemVerificationRejectsUnknownRootWrongNameAndExpiredLeaf) {
  struct Case {
    std::string server, want;
  } cases[] = {
      {"SELF_SIGNED", "x509: certificate signed by unknown authority"},
      {"GIVEN_ROOT", "x509: certificate signed by unknown authority"},
      {"OTHER_NAME", "x509: certificate is not valid for \"127.0.0.1\""},
      {"EXPIRED", "x509: certificate has expired or is not yet valid"},
  };
  Client client;
  for (const auto& c : cases) {
    auto r = client.Get(Context::Background(), Url(c.server));
    ASSERT_FALSE(r) << c.server;
    EXPECT_EQ(r.error().message(), "Get \"" + Url(c.server) + "\": tls: failed to verify certificate: " + c.want)
        << c.server;
  }
}

TEST_F(TlsProxyTest, HookAcceptsOnlyChainsThatTheGivenRootVerifies) {
  auto given = tls::RootPool::FromPem(testing::ReadFixtureFile("given_root.pem")).value();
  ClientOptions opts;
  opts.tls.insecure_skip_verify = true;
  std::vector<std::string> seen_names;
  opts.tls.verify_connection = [&](const tls::ConnectionState& st) -> base::Error {
    seen_names.push_back(st.server_name);
    if (tls::VerifyWithSystemRoots(st.peer_certificates, st.server_name).ok()) return base::Error("system accepted it");
    return tls::VerifyWithRoots(st.peer_certificates, st.server_name, given);
  };
  Client client(opts);
  auto ok = client.Get(Context::Background(), Url("GIVEN_ROOT"));
  ASSERT_TRUE(ok) << ok.error().message();
  auto self = client.Get(Context::Background(), Url("SELF_SIGNED"));
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error().message(), "Get \"" + Url("SELF_SIGNED") + "\": x509: certificate signed by unknown authority");
  auto trusted = client.Get(Context::Background(), Url("TRUSTED"));
  ASSERT_FALSE(trusted);
  EXPECT_EQ(trusted.error().message(), "Get \"" + Url("TRUSTED") + "\": system accepted it");
  EXPECT_EQ(seen_names, (std::vector<std::string>{"127.0.0.1", "127.0.0.1", "127.0.0.1"}));
}

TEST_F(TlsProxyTest, ConnectThroughAuthenticatingProxyCarriesHookHeader) {
  ClientOptions opts;
  auto proxy = url::Parse("http://127.0.0.1:" + env_["PROXY"]).value();
  opts.proxy = [proxy](const url::Url&) -> base::Result<std::optional<url::Url>> { return proxy; };
  std::vector<std::string> targets;
  opts.get_proxy_connect_header = [&](const Context&, const url::Url&, std::string_view target) -> base::Result<Header> {
    targets.emplace_back(target);
    return Header{{"Proxy-Authorization", "Basic cHJveHl1c2VyOnByb3h5cGFzcw=="}};  // proxyuser:proxypass
  };
  std::vector<std::string> statuses;
  opts.on_proxy_connect_response = [&](const Context&, const url::Url&, std::string_view, const Header& sent,
                                       const Response& resp) -> base::Error {
    statuses.push_back(resp.status + " auth=" + sent.Get("Proxy-Authorization").substr(0, 5));
    return {};
  };
  Client client(opts);
  auto r = client.Get(Context::Background(), Url("TRUSTED"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->status_code, 200);
  EXPECT_EQ(targets, std::vector<std::string>{"127.0.0.1:" + env_["TLS_TRUSTED"]});
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0], "200 Connection established auth=Basic");
}

TEST_F(TlsProxyTest, ProxyRefusesConnectWithoutCredentials) {
  ClientOptions opts;
  auto proxy = url::Parse("http://127.0.0.1:" + env_["PROXY"]).value();
  opts.proxy = [proxy](const url::Url&) -> base::Result<std::optional<url::Url>> { return proxy; };
  Client client(opts);
  auto r = client.Get(Context::Background(), Url("TRUSTED"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Get \"" + Url("TRUSTED") + "\": 407 Proxy Authentication Required");
}

TEST_F(TlsProxyTest, PlainHttpGoesThroughProxyInAbsoluteFormWithUserInfoCredentials) {
  testing::HttpTestServer server([](const testing::TestRequest& req, testing::ResponseWriter& w) {
    w.Reply(200, req.target);
  });
  ProxyConfig config;
  config.http_proxy = "http://proxyuser:proxypass@127.0.0.1:" + env_["PROXY"];
  // The environment rules never proxy loopback targets, so the test server
  // is reached through a proxy function that always answers the proxy.
  auto chosen = config.ProxyFor(url::Parse(server.Url()).value());
  ASSERT_TRUE(chosen);
  EXPECT_FALSE(chosen->has_value());
  ClientOptions via_proxy;
  auto p = url::Parse(config.http_proxy).value();
  via_proxy.proxy = [p](const url::Url&) -> base::Result<std::optional<url::Url>> { return p; };
  Client proxied(via_proxy);
  auto r = proxied.Get(Context::Background(), server.Url("/abs?x=1"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(ReadAll(Context::Background(), *r->body).value(), "/abs?x=1");
  EXPECT_EQ(server.Requests().at(0).header.Get("Proxy-Authorization"), "");  // consumed by the proxy
}

TEST_F(TlsProxyTest, NoProxyExclusionGoesDirect) {
  testing::HttpTestServer server([](const testing::TestRequest&, testing::ResponseWriter& w) { w.Reply(200, "direct"); });
  ProxyConfig config;
  config.http_proxy = "http://127.0.0.1:1";  // nothing listens there
  config.no_proxy = "127.0.0.1";
  ClientOptions opts;
  opts.proxy = [config](const url::Url& u) { return config.ProxyFor(u); };
  Client client(opts);
  auto r = client.Get(Context::Background(), server.Url());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(ReadAll(Context::Background(), *r->body).value(), "direct");
}

#ifndef _WIN32
TEST_F(TlsProxyTest, KeyLogReceivesStandardFormatLines) {
  ClientOptions opts;
  std::vector<std::string> lines;
  opts.tls.key_log = [&](std::string_view line) { lines.emplace_back(line); };
  Client client(opts);
  ASSERT_TRUE(client.Get(Context::Background(), Url("TRUSTED")));
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) {
    EXPECT_TRUE(l.starts_with("CLIENT_") || l.starts_with("SERVER_") || l.starts_with("EXPORTER_")) << l;
  }
}
#endif

}  // namespace
}  // namespace orvane::net::http
