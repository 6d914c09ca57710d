// End-to-end tests of the policy against the local log service. They change
// the environment and the process's standard logger, so they live in a
// binary of their own; OV_LOG_TARGET points at the service for the whole
// process (the target is worked out once per process).
#include "logpolicy/policy.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/format.h"
#include "base/stdlog.h"
#include "logpolicy/config.h"
#include "paths/file_ops.h"
#include "paths/test_env.h"
#include "servers/log_service.h"
#include "version/version.h"
#include "support/poll_until.h"

namespace orvane::logpolicy {
namespace {

using namespace std::chrono_literals;
using orvane::testing::ScopedEnv;
using orvane::testing::TempDir;

// The notice the standard logger prints when OV_LOG_TARGET is set, as it is here for the whole
// process.
constexpr std::string_view kNonDefaultTarget =
    "You have enabled a non-default log target. Doing without being told to by Orvane staff or your network "
    "administrator will make getting support difficult.\n";

testservers::LogService& Service() {
  // The service starts on the first call and the pointer is released from its owner and never
  // freed, so it lives until exit; if it cannot start, the process aborts since every test needs
  // it.
  static testservers::LogService* svc = [] {
    auto s = testservers::LogService::Start();
    if (!s) std::abort();
    (void)envknob::Setenv("OV_LOG_TARGET", (*s)->URL());
    (void)envknob::Setenv("IN_OV_TEST", "1");  // wake the upload task on every write
    return s->release();
  }();
  return *svc;
}

// Waits (bounded) for a condition the upload task brings about.
template <typename Pred>
::testing::AssertionResult Await(std::string_view what, Pred pred) {
  // Polls for up to 30 seconds, naming what was awaited if it times out.
  return testing::PollUntil(30s, what, pred);
}

// Gives an empty string for a record that is not JSON, not an object, or has no "text" member, so
// such records simply fail to match.
std::string TextOf(const std::string& record) {
  boost::system::error_code ec;
  auto v = boost::json::parse(record, ec);
  if (ec || !v.is_object() || !v.as_object().contains("text")) return "";
  return std::string(v.as_object().at("text").as_string());
}

class PolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records from earlier tests are skipped by starting at the current count.
    first_record_ = Service().Records().size();
    // Collects what the standard logger writes outside the upload path, such as the target notice;
    // the mutex guards before_ against writes from other threads.
    base::stdlog::SetOutput([this](std::string_view line) {
      std::lock_guard lock(mu_);
      before_ += line;
    });
  }
  void TearDown() override { base::stdlog::SetOutput(nullptr); }

  std::string Before() {
    std::lock_guard lock(mu_);
    return before_;
  }

  // Logs a marker through the standard logger and returns the texts of this
  // test's records up to and including it.
  std::vector<std::string> TextsThroughMarker() {
    // The record index makes the marker unique to this test.
    std::string marker = "marker " + std::to_string(first_record_);
    base::stdlog::Print(marker);
    std::vector<std::string> texts;
    // Each poll rebuilds texts from first_record_ and stops once the last one is the marker with
    // the newline added on upload.
    auto seen = Await("the marker uploaded", [&] {
      auto records = Service().Records();
      texts.clear();
      for (size_t i = first_record_; i < records.size(); ++i) texts.push_back(TextOf(records[i]));
      return !texts.empty() && texts.back() == marker + "\n";
    });
    EXPECT_TRUE(seen);
    return texts;
  }

  // The texts from "Program starting" on, before the marker.
  std::vector<std::string> StartupTexts() {
    auto texts = TextsThroughMarker();
    // If "Program starting" is not found the result is empty; otherwise it runs from that line up
    // to, but not including, the marker.
    auto it = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("Program starting: v"); });
    if (it == texts.end() || texts.empty()) return {};
    return std::vector<std::string>(it, texts.end() - 1);
  }

  std::string ConfigFile() { return paths::Join(dir_, "orvane-ipn.log.conf"); }

  TempDir tmp_;
  // tmp_ is declared before dir_, so it is constructed first and its path is ready here.
  std::string dir_ = tmp_.path();
  size_t first_record_ = 0;
  std::mutex mu_;
  std::string before_;
};

TEST_F(PolicyTest, FreshInstallUploadsStartLinesThenTheEarlyLinesAsOneEntry) {
  // No config exists yet; this error is reused in the expected early lines below.
  auto missing = ConfigFromFile(ConfigFile());
  ASSERT_FALSE(missing.has_value());
  Policy p = NewWithConfigPath(kNodeLogCollection, tmp_.path(), "orvane-ipn");
  // Only the target notice reaches the standard logger's output before the upload path takes over.
  EXPECT_EQ(Before(), kNonDefaultTarget);

  auto config = ConfigFromFile(ConfigFile());
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_FALSE(config->Validate(kNodeLogCollection));
  EXPECT_EQ(p.PublicID, config->PublicID);

  auto texts = StartupTexts();
  // Program start, LogID, then both early lines (the read error and the Validate failure) joined
  // into a single entry.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(texts[0].starts_with("Program starting: v" + version::Long() + ", ")) << texts[0];
  EXPECT_NE(texts[0].find(": [\""), std::string::npos) << texts[0];  // the quoted arguments
  EXPECT_EQ(texts[1], "LogID: " + p.PublicID.String() + "\n");
  EXPECT_EQ(texts[2], base::Sprintf("logpolicy.ConfigFromFile %v: %v\nlogpolicy.Config.Validate for %v: config is nil\n",
                                    ConfigFile(), missing.error(), ConfigFile()));

  // Uploads go to the private ID's stream of the node collection.
  auto requests = Service().Requests();
  ASSERT_FALSE(requests.empty());
  // The upload path carries the collection and the PrivateID, never the PublicID.
  EXPECT_EQ(requests.back().target, "/c/orvanenode.log.orvane.io/" + config->PrivateID.String());
  p.Close();
}

TEST_F(PolicyTest, ConfigOfAnotherCollectionOrWithABadPublicIDIsReplaced) {
  Config old = NewConfig("other.log.orvane.io");
  Config missing_public = NewConfig(kNodeLogCollection);
  Config wrong_public = NewConfig(kNodeLogCollection);
  wrong_public.PublicID = old.PublicID;
  struct Case {
    const char* name;
    std::string file;
    std::string why;
  };
  // Without a PublicID member the read value stays zero, which fails the match check rather than
  // being filled in.
  std::string no_public = "{\"Collection\": \"orvanenode.log.orvane.io\", \"PrivateID\": \"" +
                          missing_public.PrivateID.String() + "\"}";
  const Case cases[] = {
      {"other collection", old.ToBytes(),
       "config collection \"other.log.orvane.io\" does not match \"orvanenode.log.orvane.io\""},
      {"no PublicID", no_public, "config PrivateID does not match PublicID"},
      {"wrong PublicID", wrong_public.ToBytes(), "config PrivateID does not match PublicID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case keeps config and buffer files from leaking between cases; dir_ is
    // repointed so ConfigFile follows it.
    TempDir case_dir;  // fresh buffer files too
    dir_ = case_dir.path();
    // Each case counts its records from its own start.
    first_record_ = Service().Records().size();
    ASSERT_FALSE(paths::WriteFile(ConfigFile(), c.file, 0600));
    auto before = ConfigFromBytes(c.file);
    ASSERT_TRUE(before.has_value());
    Policy p = NewWithConfigPath(kNodeLogCollection, dir_, "orvane-ipn");
    auto now = ConfigFromFile(ConfigFile());
    ASSERT_TRUE(now.has_value());
    EXPECT_FALSE(now->Validate(kNodeLogCollection));
    // An invalid config is replaced by one with a new PrivateID.
    EXPECT_NE(now->PrivateID, before->PrivateID);
    EXPECT_EQ(p.PublicID, now->PublicID);
    auto texts = StartupTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], base::Sprintf("logpolicy.Config.Validate for %v: %s\n", ConfigFile(), c.why));
    p.Close();
  }
}

TEST_F(PolicyTest, MigratedValidConfigKeepsItsIDs) {
  Config c = NewConfig(kNodeLogCollection);
  // A valid file under the older name wg64.log.conf is migrated and keeps its IDs.
  ASSERT_FALSE(c.Save(tmp_.Join("wg64.log.conf")));
  Policy p = NewWithConfigPath(kNodeLogCollection, tmp_.path(), "orvane-ipn");
  EXPECT_EQ(p.PublicID, c.PublicID);
  auto texts = StartupTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1], "LogID: " + c.PublicID.String() + "\n");
  EXPECT_EQ(texts[2], base::Sprintf("TryConfigFileMigration: successfully migrated: from %v to %v\n",
                                    tmp_.Join("wg64.log.conf"), ConfigFile()));
  p.Close();
}

TEST_F(PolicyTest, BufferFailureIsLoggedBeforeTheEarlyLines) {
  Config c = NewConfig(kNodeLogCollection);
  ASSERT_FALSE(c.Save(ConfigFile()));
  // A directory where the first buffer file should be.
  std::filesystem::create_directory(std::filesystem::path(tmp_.Join("orvane-ipn.log1.txt")));
  Policy p = NewWithConfigPath(kNodeLogCollection, tmp_.path(), "orvane-ipn");
  auto texts = StartupTexts();
  ASSERT_EQ(texts.size(), 3u) << (texts.empty() ? "" : texts.back());
  EXPECT_EQ(texts[1], "LogID: " + c.PublicID.String() + "\n");
  EXPECT_TRUE(texts[2].starts_with("filch failed: filch: ")) << texts[2];
  p.Close();
}

TEST_F(PolicyTest, DisabledLoggingStillDrainsTheBufferWithoutUploading) {
  // Turns uploading off; the policy prints the disabled-logging notice instead of the target
  // notice.
  ScopedEnv off("OV_NO_LOGS_NO_SUPPORT", "1");
  size_t requests_before = Service().Requests().size();
  Policy p = NewWithConfigPath(kNodeLogCollection, tmp_.path(), "orvane-ipn");
  EXPECT_EQ(Before(), "You have disabled logging. Orvane will not be able to provide support.\n");
  ASSERT_TRUE(p.Logvane);
  // An upload client and URL are still built for the node collection.
  EXPECT_TRUE(p.Logvane->url().starts_with("http://log.orvane.io/c/orvanenode.log.orvane.io/")) << p.Logvane->url();

  auto buffered = [&] {
    std::string all;
    for (const char* f : {"orvane-ipn.log1.txt", "orvane-ipn.log2.txt"}) {
      if (auto r = paths::ReadFile(tmp_.Join(f))) all += *r;
    }
    return all;
  };
  // Every line is taken, "delivered" and removed from the buffer files.
  EXPECT_TRUE(Await("an upload attempt without the LogID line buffered", [&] { return p.Logvane->httpDoCalls() > 0 && buffered().find("LogID: ") == std::string::npos; }))
      << buffered();
  // None of those calls reached the service.
  EXPECT_EQ(Service().Requests().size(), requests_before);
  p.Close();
}

TEST_F(PolicyTest, CloseEndsAtOnceAndShutdownLogsTheFlushLine) {
  Policy p = NewWithConfigPath(kNodeLogCollection, tmp_.path(), "orvane-ipn");
  // Once the startup lines are uploaded nothing is in flight, so the next request is the one
  // scripted to stall.
  ASSERT_EQ(StartupTexts().size(), 3u);  // nothing in flight now
  size_t answered = Service().Requests().size();
  Service().Script({{.stall = true}});  // the next upload hangs
  base::stdlog::Print("held");
  // Close is called only after the stalled upload is actually pending at the service.
  ASSERT_TRUE(Service().WaitForRequests(answered + 1));
  p.Close();  // returns although the upload is stalled
  // Releasing the stall after Close lets the service's handler finish.
  Service().ReleaseStalls();
  // Lines after Close still land in the buffer files for the next run.
  base::stdlog::Print("after close");
  std::string all;
  for (const char* f : {"orvane-ipn.log1.txt", "orvane-ipn.log2.txt"}) {
    if (auto r = paths::ReadFile(tmp_.Join(f))) all += *r;
  }
  // Buffered lines are stored JSON-encoded, so the newline appears as a literal backslash-n.
  EXPECT_NE(all.find("flushing log.\\n"), std::string::npos) << all;
  EXPECT_NE(all.find("after close\\n"), std::string::npos) << all;

  // A default Policy has nothing to shut down and returns no error.
  Policy none;
  EXPECT_FALSE(none.Shutdown(base::Context::Background()));
}

}  // namespace
}  // namespace orvane::logpolicy
