// Tests that change environment variables (each restores them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "logpolicy/config.h"
#include "logpolicy/config_path.h"
#include "logpolicy/log_target.h"
#include "logpolicy/logs_dir.h"
#include "paths/file_ops.h"
#include "paths/test_env.h"
#ifndef _WIN32
#include "util/winutil/memory_registry.h"
#endif

namespace orvane::logpolicy {
namespace {

using orvane::testing::ScopedEnv;
using orvane::testing::TempDir;

#ifdef _WIN32
// The environment variable name that LogsDirFor and ConfigPath are fed for the local app data
// directory differs between platforms.
constexpr const char* kLocalAppDataVar = "LOCALAPPDATA";
#else
constexpr const char* kLocalAppDataVar = "LocalAppData";
#endif

// Collects the text of each logged line; the returned function holds this, so the Capture must
// outlive its use.
struct Capture {
  std::vector<std::string> lines;
  base::Logf logf() {
    return [this](const base::LogLine& l) { lines.emplace_back(l.text); };
  }
};

TEST(LogsDirTest, LogsDirOverrideMustNameADirectory) {
  TempDir tmp;
  // WriteFile returns a false error on success; this regular file is used below as a bad override.
  ASSERT_FALSE(paths::WriteFile(tmp.Join("file"), "x", 0600));
  ScopedEnv local(kLocalAppDataVar, tmp.Join("local"));
  std::string local_dir = paths::Join(tmp.Join("local"), "Orvane");

  {
    // An existing directory in OV_LOGS_DIR is returned as is and nothing is logged.
    ScopedEnv logs("OV_LOGS_DIR", tmp.path());
    Capture log;
    EXPECT_EQ(LogsDirFor(log.logf(), "orvane-ipn"), tmp.path());
    EXPECT_TRUE(log.lines.empty());
  }
  // A regular file, a missing path and an unset variable all fall back to Orvane under
  // LocalAppData, with one log line each.
  for (std::optional<std::string> value : {std::optional<std::string>(tmp.Join("file")),
                                            std::optional<std::string>(tmp.Join("missing")),
                                            std::optional<std::string>()}) {
    ScopedEnv logs("OV_LOGS_DIR", value);
    Capture log;
    EXPECT_EQ(LogsDirFor(log.logf(), "orvane-ipn"), local_dir);
    EXPECT_EQ(log.lines, std::vector<std::string>{"logpolicy: using LocalAppData dir " + local_dir});
  }
  // The fallback directory is only named for this program; it is never made.
  EXPECT_FALSE(paths::Stat(local_dir).has_value());  // neither created nor tested
}

TEST(LogsDirTest, DaemonUsesProgramDataWhenItCanBeMade) {
  TempDir tmp;
  ScopedEnv logs("OV_LOGS_DIR", std::nullopt);
  // With OV_LOGS_DIR unset, "orvaned" takes its directory from ProgramData, which is created
  // (checked below).
  ScopedEnv pd("ProgramData", tmp.Join("pd"));
  Capture log;
  std::string want = paths::Join(tmp.Join("pd"), "Orvane");
  EXPECT_EQ(LogsDirFor(log.logf(), "orvaned"), want);
  EXPECT_EQ(log.lines, std::vector<std::string>{"logpolicy: using dir " + want});
  EXPECT_TRUE(paths::Stat(want).has_value());
}

#ifndef _WIN32
TEST(LogTargetTest, EnvironmentWinsEvenWhenEmpty) {
  // The in-memory registry stands in for LogTarget on non-Windows builds.
  winutil::memreg::SetString(winutil::RegRoot::kLocalMachine, "SOFTWARE\\Orvane IPN", "LogTarget",
                             "https://registry.example");
  struct Case {
    std::optional<std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {"https://env.example", "https://env.example"},
      {"", ""},  // set but empty: no registry lookup
      {std::nullopt, "https://registry.example"},
  };
  for (const Case& c : cases) {
    ScopedEnv target("OV_LOG_TARGET", c.env);
    EXPECT_EQ(ComputeLogTarget(), c.want) << c.env.value_or("<unset>");
  }
  // With the registry cleared and the variable unset, the target is empty.
  winutil::memreg::Clear();
  ScopedEnv target("OV_LOG_TARGET", std::nullopt);
  EXPECT_EQ(ComputeLogTarget(), "");
}
#endif

TEST(ConfigPathTest, TrayProgramMigratesTheOldestNameItFinds) {
  TempDir tmp;
  Config c = NewConfig("coll");
  // A file under the older name wg32.log.conf, which ConfigPath for "orvane-ipn" moves to
  // orvane-ipn.log.conf and logs.
  ASSERT_FALSE(c.Save(tmp.Join("wg32.log.conf")));
  std::string want = tmp.Join("orvane-ipn.log.conf");
  Capture log;
  EXPECT_EQ(ConfigPath(log.logf(), tmp.path(), "orvane-ipn"), want);
  EXPECT_EQ(log.lines, std::vector<std::string>{base::Sprintf(
                           "TryConfigFileMigration: successfully migrated: from %v to %v", tmp.Join("wg32.log.conf"), want)});
  // The migrated file keeps the saved PrivateID.
  EXPECT_EQ(ConfigFromFile(want)->PrivateID, c.PrivateID);

  // Other command names never migrate.
  Capture other;
  // Any other name just gets "<name>.log.conf" in the directory, and nothing is logged.
  EXPECT_EQ(ConfigPath(other.logf(), tmp.path(), "orvane-x"), tmp.Join("orvane-x.log.conf"));
  EXPECT_TRUE(other.lines.empty());
}

TEST(ConfigPathTest, DaemonTakesItsFileFromLocalAppData) {
  TempDir tmp;
  ScopedEnv local(kLocalAppDataVar, tmp.Join("local"));
  Config c = NewConfig("coll");
  // The daemon's file is taken from the tray program's file under LocalAppData and lands in the
  // given directory with the same PrivateID and one log line.
  std::string legacy = paths::Join(paths::Join(tmp.Join("local"), "Orvane"), "orvane-ipn.log.conf");
  ASSERT_FALSE(c.Save(legacy));
  std::string want = paths::Join(tmp.Join("pd"), "orvaned.log.conf");
  Capture log;
  EXPECT_EQ(ConfigPath(log.logf(), tmp.Join("pd"), "orvaned"), want);
  EXPECT_EQ(ConfigFromFile(want)->PrivateID, c.PrivateID);
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace orvane::logpolicy
