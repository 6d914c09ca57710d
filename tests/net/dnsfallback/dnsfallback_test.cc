// Bootstrap lookups against relay stand-ins on loopback (HTTPS with the
// network fixture's certificates; the fixture's test root stands in for the
// built-in root).
#include "net/dnsfallback/dnsfallback.h"

#include <gtest/gtest.h>

#include "net/dnsfallback/relay_fixture.h"
#include "net/dnsfallback/relay_map.h"

namespace orvane::dnsfallback {
namespace {

class DnsFallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relay_ = testing::RelayEnv();
    if (relay_["READY"] != "1") GTEST_SKIP() << "relay stand-ins are not running (run through ctest)";
    auto roots = net::tls::RootPool::FromPem(testing::ReadFixtureFile("root.pem"));
    ASSERT_TRUE(roots);
    opts_.tls = tlsdial::Policy::Make(*roots, base::DiscardLogf(), false);
    opts_.shuffle = false;
    testing::WarmUpTls(relay_["RELAY_OK"], *opts_.tls);
  }
  base::Logf Logf() {
    return [this](const base::LogLine& l) { lines_.emplace_back(l.text); };
  }

  std::map<std::string, std::string> relay_;
  Options opts_;
  std::vector<std::string> lines_;
};

TEST_F(DnsFallbackTest, AnswerOfARelayIsReturnedAndTheNameIsEscapedAsQueryComponent) {
  opts_.relay_map_json = testing::LoopbackRelayMap(1);
  opts_.port = relay_["RELAY_OK"];
  auto got = Lookup(base::Context::Background(), "two words&more.invalid", Logf(), opts_);
  ASSERT_TRUE(got) << got.error().message() << ::testing::PrintToString(lines_);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].String(), "127.0.0.2");
  std::vector<std::string> want = {
      "trying bootstrapDNS(\"localhost\", \"127.0.0.1\") for \"two words&more.invalid\" ...",
      "bootstrapDNS(\"localhost\", \"127.0.0.1\") for \"two words&more.invalid\" = [127.0.0.2 127.0.0.3]",
  };
  EXPECT_EQ(lines_, want);
  EXPECT_NE(testing::RelayRequests("OK").find("/bootstrap-dns?q=two+words%26more.invalid\n"), std::string::npos);
}

TEST_F(DnsFallbackTest, UnreachableRelaysGiveSixTriesAlternatingFamilies) {
  opts_.relay_map_json = testing::LoopbackRelayMap(4);
  opts_.port = "1";  // nothing listens there
  auto got = Lookup(base::Context::Background(), "logs.invalid", Logf(), opts_);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "no DNS fallback candidates remain for \"logs.invalid\"");
  ASSERT_EQ(lines_.size(), 12u);
  for (size_t i = 0; i < 6; i++) {
    std::string ip = i % 2 == 0 ? "127.0.0.1" : "::1";
    std::string who = "bootstrapDNS(\"localhost\", \"" + ip + "\") for \"logs.invalid\"";
    EXPECT_EQ(lines_[2 * i], "trying " + who + " ...");
    EXPECT_TRUE(lines_[2 * i + 1].starts_with(who + " error: ")) << lines_[2 * i + 1];
  }
}

TEST_F(DnsFallbackTest, NotFoundAnswerIsLoggedWithItsStatusText) {
  opts_.relay_map_json = R"({"Regions":{"1":{"RegionID":1,"Nodes":[{"Name":"1a","RegionID":1,"HostName":"localhost","IPv4":"127.0.0.1"}]}}})";
  opts_.port = relay_["RELAY_404"];
  auto got = Lookup(base::Context::Background(), "logs.invalid", Logf(), opts_);
  ASSERT_FALSE(got);
  std::vector<std::string> want = {
      "trying bootstrapDNS(\"localhost\", \"127.0.0.1\") for \"logs.invalid\" ...",
      "bootstrapDNS(\"localhost\", \"127.0.0.1\") for \"logs.invalid\" error: 404 Not Found",
  };
  EXPECT_EQ(lines_, want);
}

TEST(DnsFallbackStaticTest, IPLiteralNeedsNoRelayAndEmptyMapHasNoOptions) {
  std::vector<std::string> lines;
  auto logf = [&](const base::LogLine& l) { lines.emplace_back(l.text); };
  auto ip = Lookup(base::Context::Background(), "2001:db8::7", logf, {.relay_map_json = R"({"Regions":{}})"});
  ASSERT_TRUE(ip);
  EXPECT_EQ((*ip)[0].String(), "2001:db8::7");
  auto none = Lookup(base::Context::Background(), "logs.invalid", logf, {.relay_map_json = R"({"Regions":{}})"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no DNS fallback options for \"logs.invalid\"");
  EXPECT_TRUE(lines.empty());
}

TEST(DnsFallbackStaticTest, BuiltInMapHasTwelveRegionsOfTwentyFourDualStackServers) {
  auto m = ParseRelayMap(BuiltinRelayMapJSON());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Regions.size(), 12u);
  size_t servers = 0;
  for (const auto& [id, r] : m->Regions) {
    for (const auto& n : r.Nodes) {
      servers++;
      EXPECT_TRUE(netip::ParseAddr(n.IPv4).has_value()) << n.Name;
      EXPECT_TRUE(netip::ParseAddr(n.IPv6).has_value()) << n.Name;
    }
  }
  EXPECT_EQ(servers, 24u);
}

}  // namespace
}  // namespace orvane::dnsfallback
