// The update feed's request and answers, the poll spacing, the native
// architecture and the About texts; the feed is fetched over real TLS from
// the local stand-in (tests/servers/update_feed.py).
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

#include "kivo/msgbox.h"
#include "net/fixture_env.h"
#include "net/test_roots.h"
#include "win/ui/updates/about.h"
#include "win/ui/updates/updates.h"

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;

feedRequest Req(std::string base = "https://pkgs.example", std::string track = "stable") {
  feedRequest r;
  r.baseURL = std::move(base);
  r.track = std::move(track);
  r.arch = "amd64";
  r.currentVersion = "1.2.3";
  r.osVersion = "10.0.19045.3208";
  return r;
}

TEST(UpdateFeed, RequestAddressNamesTrackAndArchitecture) {
  feedRequest r = Req("https://pkgs.example", "unstable");
  r.arch = "arm64";
  EXPECT_EQ(feedURL(r), "https://pkgs.example/unstable/?mode=json&os=windows&arch=arm64");
}

TEST(UpdateFeed, InstallerAddressForms) {
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {
      {"https://dl.example/orvane-1.4.0.msi", "https://dl.example/orvane-1.4.0.msi"},
      {"orvane-1.4.0-amd64.msi", "https://pkgs.example/stable/orvane-1.4.0-amd64.msi"},
      {"Orvane Setup 1.79.0.msi", "https://pkgs.example/stable/Orvane%20Setup%201.79.0.msi"},
      {"a#b?c%.msi", "https://pkgs.example/stable/a%23b%3Fc%25.msi"},
      {"files/orvane.msi", ""},            // a "/" but no https: nothing
      {"http://dl.example/orvane.msi", ""},  // plain http is not taken
      {"HTTPS://dl.example/orvane.msi", ""},
      {"//evil.example/x.msi", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(installerURL(Req(), c.value), c.want) << c.value;
}

TEST(UpdateFeed, OnlyWellFormedVersionsAreVersions) {
  struct Case {
    const char* v;
    bool ok;
  } cases[] = {
      {"1.76.0", true}, {"1.76", true}, {"1.76.0.1", true}, {"1.77.12-dev20240102", true}, {"2.0.0-rc.1", true},
      {"banana", false}, {" 1.75.0", false}, {"1.75.0 ", false}, {"v1.75.0", false}, {"1", false},
      {"1.2.3.4.5", false}, {"1..2", false}, {"1.2.", false}, {".1.2", false}, {"1.2-", false},
      {"1.2-a b", false}, {"1.2-\xC3\xA9", false}, {"\xD9\xA1.2.3", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(wellFormedVersion(c.v), c.ok) << ::testing::PrintToString(c.v);
}

TEST(UpdateFeed, AnswersAreReadCaseInsensitivelyAndCheckedForAVersion) {
  struct Case {
    const char* body;
    const char* version;    // empty: an error is expected
    const char* installer;  // or the error text
  } cases[] = {
      {R"({"Version":"1.4.0","Installer":{"amd64.msi":"o.msi","arm64.msi":"a.msi"}})", "1.4.0",
       "https://pkgs.example/stable/o.msi"},
      {R"({"version":"1.4.0","INSTALLER":{"amd64.msi":"https://x.example/o.msi"},"Other":[1,2]})", "1.4.0",
       "https://x.example/o.msi"},
      {R"({"Version":"1.4.0","Installer":{"x86.msi":"o.msi"}})", "1.4.0", ""},
      {R"({"Version":"1.4.0"})", "1.4.0", ""},
      {R"({"Version":"1.4.0","Installer":null})", "1.4.0", ""},
      {R"({"Version":""})", "", "no version found in response JSON"},
      {R"({})", "", "no version found in response JSON"},
      {"null", "", "no version found in response JSON"},
      {R"({"Version":5})", "", "decoding update feed: cannot read number into Version (a string)"},
      {R"({"Version":"1","Installer":{"amd64.msi":7}})", "",
       "decoding update feed: cannot read number into Installer[\"amd64.msi\"] (a string)"},
      {R"(["1.4.0"])", "", "decoding update feed: cannot read array into the feed answer (an object)"},
      {"<html>Bad Gateway</html>", "", "decoding update feed: syntax error"},
  };
  for (const auto& c : cases) {
    auto got = parseFeedAnswer(Req(), c.body);
    if (*c.version) {
      ASSERT_TRUE(got) << c.body << ": " << got.error().message();
      EXPECT_EQ(got->version, c.version) << c.body;
      EXPECT_EQ(got->installer, c.installer) << c.body;
    } else {
      ASSERT_FALSE(got) << c.body;
      EXPECT_EQ(got.error().message(), c.installer) << c.body;
    }
  }
}

TEST(UpdatePoll, BetweenStaysInWholeSecondsInsideTheBounds) {
  std::mt19937_64 rng(7);
  base::Duration lo = 12h, hi = 24h;
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    base::Duration d = between(lo, hi, rng);
    ASSERT_GE(d, lo);
    ASSERT_LT(d, hi);
    ASSERT_EQ(d % 1s, base::Duration::zero());
    sawLow |= d < 13h;
    sawHigh |= d > 23h;
  }
  EXPECT_TRUE(sawLow && sawHigh) << "draws spread over the range";
  EXPECT_EQ(between(30min, 30min + 500ms, rng), 30min) << "less than a second apart";
}

TEST(UpdatePoll, NativeArchitectureFromTheEmulationAnswer) {
  struct Case {
    bool ok;
    uint16_t process, native;
    const char* want;
  } cases[] = {
      {true, 0x014C, 0x8664, "amd64"},  // x86 process on x64
      {true, 0x8664, 0xAA64, "arm64"},  // x64 emulated on ARM64
      {true, 0x014C, 0xAA64, "arm64"},
      {true, 0x014C, 0x014C, "x86"},
      {true, 0x014C, 0x01C4, "amd64"},  // unknown native machine
      {true, 0, 0xAA64, "amd64"},       // not emulated
      {false, 0x014C, 0xAA64, "amd64"},  // the call failed
  };
  for (const auto& c : cases) EXPECT_EQ(archFromMachines(c.ok, c.process, c.native), c.want) << c.process;
  EXPECT_EQ(nativeArch(), "amd64") << "this machine runs x64 natively";
}

TEST(AboutBox, TextsAndIconsByVersionOrder) {
  struct Case {
    const char* current;
    const char* latest;
    const char* track;
    const char* tail;
    uint32_t icon;
  } cases[] = {
      {"1.4.0", "1.4.0", "stable", "You're up to date.", kivo::kMsgBoxIconInformation},
      {"1.5.0", "1.5.0", "unstable", "You're up to date. (Unstable branch)", kivo::kMsgBoxIconInformation},
      {"1.4.0", "1.6.2", "stable", "Latest stable version: 1.6.2", kivo::kMsgBoxIconWarning},
      {"1.5.9-dev20240102", "1.5.3", "unstable",
       "Latest unstable version is 1.5.3, but you're running something even newer: 1.5.9-dev20240102 (Congrats?)",
       kivo::kMsgBoxIconInformation},
      {"1.4.0", "unknown", "stable", "Latest stable version: unknown", kivo::kMsgBoxIconWarning},
  };
  for (const auto& c : cases) {
    aboutBox box = aboutBoxFor(c.current, "t123456789-gabcdef012", c.latest, c.track);
    EXPECT_EQ(box.text, std::string("Version ") + c.current + " (t123456789-gabcdef012)\r\n\r\n" + c.tail);
    EXPECT_EQ(box.icon, c.icon) << c.latest;
  }
}

// ---- the stand-in feed over real TLS --------------------------------------

class FeedServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    trusted_ = testing::TrustTestRoot(testing::ReadFixtureFile("root.pem"));
  }
  static void TearDownTestSuite() { testing::UntrustTestRoot(testing::ReadFixtureFile("root.pem")); }
  void SetUp() override {
    port_ = testing::FixtureEnv()["FEED"];
    if (port_.empty() || !trusted_) GTEST_SKIP() << "the update feed fixture did not run";
  }
  // Serves `body` for this case and gives the request for it.
  feedRequest Serve(const std::string& body) {
    std::string c = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ofstream(testing::FixtureDir() + "/feed/" + c + ".json", std::ios::binary) << body;
    std::remove((testing::FixtureDir() + "/feed/" + c + ".log").c_str());
    return Req("https://127.0.0.1:" + port_ + "/" + c);
  }
  // The requests the stand-in logged for this case.
  std::vector<boost::json::object> Logged() {
    std::string c = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ifstream in(testing::FixtureDir() + "/feed/" + c + ".log");
    std::vector<boost::json::object> out;
    for (std::string line; std::getline(in, line);) out.push_back(boost::json::parse(line).as_object());
    return out;
  }

  static inline bool trusted_ = false;
  std::string port_;
  base::Logf logf_ = [](const base::LogLine&) {};
};

TEST_F(FeedServerTest, FetchSendsTheClientsHeadersAndClosesTheConnection) {
  feedRequest r = Serve(R"({"Version":"1.6.0","Installer":{"amd64.msi":"orvane-1.6.0-amd64.msi"}})");
  r.packaging = "msi";
  auto got = fetchLatestVersion(base::Context::Background(), r, logf_);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->version, "1.6.0");
  EXPECT_EQ(got->installer, r.baseURL + "/stable/orvane-1.6.0-amd64.msi");
  auto reqs = Logged();
  ASSERT_EQ(reqs.size(), 1u);
  const std::string path = "/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
  EXPECT_EQ(reqs[0]["target"].as_string(), path + "/stable/?mode=json&os=windows&arch=amd64");
  const auto& h = reqs[0]["headers"].as_object();
  EXPECT_EQ(h.at("User-Agent").as_string(), "Orvane-Windows/1.2.3;amd64;10.0.19045.3208");
  EXPECT_EQ(h.at("Orvane-Packaging").as_string(), "msi");
  EXPECT_EQ(h.at("Connection").as_string(), "close");
}

TEST_F(FeedServerTest, EmptyPackagingSendsNoHeaderAndStatusIsNotLookedAt) {
  feedRequest r = Serve(R"({"Version":"1.6.0"})");
  std::ofstream(testing::FixtureDir() + "/feed/" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".status")
      << "503";
  auto got = fetchLatestVersion(base::Context::Background(), r, logf_);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->version, "1.6.0");
  auto reqs = Logged();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_FALSE(reqs[0]["headers"].as_object().contains("Orvane-Packaging"));
}

TEST_F(FeedServerTest, OversizedAnswerIsRefused) {
  feedRequest r = Serve(R"({"Version":"1.6.0","Pad":")" + std::string(kMaxFeedAnswer, 'x') + "\"}");
  auto got = fetchLatestVersion(base::Context::Background(), r, logf_);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("body exceeds"), std::string::npos) << got.error().message();
}

}  // namespace
}  // namespace orvane::ui
