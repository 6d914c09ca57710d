// The verification policy against the fixture's TLS servers: the fixture's
// test root is trusted as a system root, and a second root ("given root")
// stands in for the built-in one.
#include "net/tlsdial/tlsdial.h"

#include <gtest/gtest.h>

#include "net/conn/tcp_dialer.h"
#include "net/fixture_env.h"
#include "net/test_roots.h"
#include "net/tls/client.h"

namespace orvane::tlsdial {
namespace {

TEST(BakedRootTest, IsTheOnePemBlockOfIsrgRootX1) {
  EXPECT_EQ(BakedRootPem().size(), 1940u);
  EXPECT_EQ(BakedRootPem()[0], '\n');
  auto der = net::tls::DecodePemCertificates(BakedRootPem());
  ASSERT_TRUE(der);
  ASSERT_EQ(der->size(), 1u);
  EXPECT_EQ((*der)[0].size(), 1391u);
}

class TlsdialTest : public ::testing::Test {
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

  std::shared_ptr<Policy> MakePolicy() {
    auto roots = net::tls::RootPool::FromPem(testing::ReadFixtureFile("given_root.pem"));
    EXPECT_TRUE(roots);
    return Policy::Make(*roots, [this](const base::LogLine& l) { lines_.emplace_back(l.text); }, false);
  }

  base::Error Handshake(Policy& p, const std::string& server, const std::string& host) {
    net::TcpDialer d;
    auto c = d.Dial(base::Context::Background(), "tcp", "127.0.0.1:" + env_["TLS_" + server]);
    if (!c) return c.error();
    auto t = net::tls::Client(base::Context::Background(), std::move(*c), p.Config(host));
    if (!t) return t.error();
    (*t)->Close();
    return {};
  }

  std::map<std::string, std::string> env_;
  std::string root_pem_;
  std::vector<std::string> lines_;
};

TEST_F(TlsdialTest, AcceptsSystemOrFallbackRootAndRefusesTheRestWithTheSystemError) {
  struct Case {
    std::string server, host, want_err, want_line;
  } cases[] = {
      {"GIVEN_ROOT", "localhost", "", ""},
      {"TRUSTED", "localhost", "", "tlsdial: warning: server cert for \"localhost\" is not a Let's Encrypt cert"},
      {"SELF_SIGNED", "localhost", "x509: certificate signed by unknown authority",
       "tlsdial: error: server cert for \"localhost\" failed to verify and is not a Let's Encrypt cert"},
      {"OTHER_NAME", "localhost", "x509: certificate is not valid for \"localhost\"",
       "tlsdial: error: server cert for \"localhost\" failed to verify and is not a Let's Encrypt cert"},
      {"EXPIRED", "localhost", "x509: certificate has expired or is not yet valid",
       "tlsdial: error: server cert for \"localhost\" failed to verify and is not a Let's Encrypt cert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    lines_.clear();
    auto policy = MakePolicy();
    // Twice: the line is written once per host.
    for (int i = 0; i < 2; i++) EXPECT_EQ(Handshake(*policy, c.server, c.host).message(), c.want_err);
    std::vector<std::string> want;
    if (!c.want_line.empty()) want.push_back(c.want_line);
    EXPECT_EQ(lines_, want);
  }
}

TEST_F(TlsdialTest, BuiltInRootDoesNotVouchForTestServers) {
  lines_.clear();
  auto e = Handshake(*Policy::Default(), "GIVEN_ROOT", "localhost");
  EXPECT_EQ(e.message(), "x509: certificate signed by unknown authority");
}

}  // namespace
}  // namespace orvane::tlsdial
