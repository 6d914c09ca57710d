// The upload transport end to end on loopback: direct dials are blocked by
// the test's socket dial, so uploads reach the local log service through the
// daemon simulator's tunnel or through bootstrap DNS (relay stand-ins).
#include "logpolicy/upload_transport.h"

#include <gtest/gtest.h>

#include "net/conn/addr.h"
#include "net/conn/tcp_dialer.h"
#include "net/dnsfallback/relay_fixture.h"
#include "safesocket/test_endpoint.h"
#include "servers/log_service.h"
#include "simulator.h"

namespace orvane::logpolicy {
namespace {

constexpr std::string_view kPath = "/c/test/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class UploadTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relay_ = testing::RelayEnv();
    if (relay_["READY"] != "1") GTEST_SKIP() << "relay stand-ins are not running (run through ctest)";
    auto svc = testservers::LogService::Start();
    ASSERT_TRUE(svc) << svc.error().message();
    svc_ = std::move(*svc);
    port_ = svc_->URL().substr(svc_->URL().rfind(':') + 1);

    auto roots = net::tls::RootPool::FromPem(testing::ReadFixtureFile("root.pem"));
    ASSERT_TRUE(roots);
    opts_.logf = [this](const base::LogLine& l) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(l.text);
    };
    // Direct dials of names fail as with broken DNS; addresses connect.
    opts_.socket_dial = [](const base::Context& ctx, std::string_view network,
                           std::string_view address) -> base::Result<net::ConnPtr> {
      auto hp = net::SplitHostPort(address);
      if (hp && !net::IsIpLiteral(hp->host)) {
        return base::Fail(base::Errorf("dial %s %s: lookup %s: no such host", network, address, hp->host));
      }
      return net::TcpDialer().Dial(ctx, network, address);
    };
    opts_.forward_lookup = [](const base::Context&, std::string_view) {
      return base::Result<std::vector<netip::Addr>>(std::vector<netip::Addr>{});
    };
    opts_.bootstrap.relay_map_json = testing::LoopbackRelayMap(1);
    opts_.bootstrap.port = relay_["RELAY_OK"];
    opts_.bootstrap.tls = tlsdial::Policy::Make(*roots, base::DiscardLogf(), false);
    opts_.bootstrap.shuffle = false;
    testing::WarmUpTls(relay_["RELAY_OK"], *opts_.bootstrap.tls);
    opts_.tunnel_through_daemon = false;
    opts_.proxy = [](const net::url::Url&) { return base::Result<std::optional<net::url::Url>>(std::nullopt); };
  }
  void TearDown() override {
    if (sim_) sim_->Stop();
    if (svc_) svc_->Stop();
  }

  void StartSim(bool refuse) {
    sim::SimulatorOptions so;
    so.path = ep_.path();
    so.scenario.faults.refuse_connect = refuse;
    auto s = sim::Simulator::Start(std::move(so));
    ASSERT_TRUE(s) << s.error().message();
    sim_ = std::move(*s);
    opts_.tunnel_through_daemon = true;
    opts_.daemon.path = ep_.path();
  }

  // Posts one record to host:port of the log service through the transport.
  base::Error Upload(const std::string& host) {
    auto client = NewLogvaneClient(host, opts_);
    net::http::Request req("POST", "http://" + host + ":" + port_ + std::string(kPath));
    req.SetBody(R"([{"text":"hello"}])");
    auto resp = client->Do(base::Context::Background(), std::move(req));
    if (!resp) return resp.error();
    auto body = net::http::ReadAll(base::Context::Background(), *resp->body);
    if (resp->status_code != 200) return base::Error(resp->status);
    return {};
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

  std::map<std::string, std::string> relay_;
  std::unique_ptr<testservers::LogService> svc_;
  std::string port_;
  UploadTransportOptions opts_;
  testing::TestEndpoint ep_{"upload"};
  std::unique_ptr<sim::Simulator> sim_;
  std::mutex mu_;
  std::vector<std::string> lines_;
};

TEST_F(UploadTransportTest, UnresolvableLogHostIsReachedThroughBootstrapDNS) {
  ASSERT_EQ(Upload("logs.invalid").message(), "");
  EXPECT_EQ(svc_->Records().size(), 1u);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  std::string addr = "logs.invalid:" + port_;
  EXPECT_TRUE(lines[0].starts_with("logvane: dial \"" + addr + "\" failed: dial tcp " + addr +
                                   ": lookup logs.invalid: no such host (in "))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with("), trying bootstrap...")) << lines[0];
  EXPECT_EQ(lines[1], "trying bootstrapDNS(\"localhost\", \"127.0.0.1\") for \"logs.invalid\" ...");
  EXPECT_EQ(lines[2], "bootstrapDNS(\"localhost\", \"127.0.0.1\") for \"logs.invalid\" = [127.0.0.1]");
  EXPECT_EQ(lines[3], "logvane: bootstrap dial succeeded");
}

TEST_F(UploadTransportTest, TrayProgramTunnelsThroughTheDaemonWithoutBootstrap) {
  StartSim(/*refuse=*/false);
  // Every direct dial fails; only the daemon reaches the log service.
  opts_.socket_dial = [](const base::Context&, std::string_view network,
                         std::string_view address) -> base::Result<net::ConnPtr> {
    return base::Fail(base::Errorf("dial %s %s: connect: network is unreachable", network, address));
  };
  ASSERT_EQ(Upload("127.0.0.1").message(), "");
  EXPECT_EQ(svc_->Records().size(), 1u);
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

TEST_F(UploadTransportTest, RefusedTunnelIsLoggedThenBootstrapTakesOver) {
  StartSim(/*refuse=*/true);
  ASSERT_EQ(Upload("logs.invalid").message(), "");
  EXPECT_EQ(svc_->Records().size(), 1u);
  auto lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "logvane: CONNECT response error from orvaned: 403 Forbidden");
  EXPECT_TRUE(lines[1].starts_with("logvane: dial \"logs.invalid:" + port_ + "\" failed: ")) << lines[1];
  EXPECT_EQ(lines.back(), "logvane: bootstrap dial succeeded");
}

TEST_F(UploadTransportTest, EveryPathFailingReturnsTheBootstrapDialError) {
  opts_.bootstrap.port = "1";
  auto e = Upload("logs.invalid");
  EXPECT_EQ(e.message(), "Post \"http://logs.invalid:" + port_ + std::string(kPath) +
                             "\": failed to resolve \"logs.invalid\": no DNS fallback candidates remain for "
                             "\"logs.invalid\"");
  EXPECT_TRUE(svc_->Records().empty());
}

}  // namespace
}  // namespace orvane::logpolicy
