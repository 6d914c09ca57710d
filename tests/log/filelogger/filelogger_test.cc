/*
 * Tests the file logger made by NewInDir, driven by a fake clock and a fixed local zone offset.
 * Each file is named by prefix, local start time and the Unix seconds of its first line, and
 * starts with a logID header. A new file begins at local midnight, and every line is also passed
 * to a forwarding callback. The fixture gives each test its own random temp directory and removes
 * it afterward. Make routes forwarded texts into forwarded_, and Names and Read inspect what
 * landed on disk.
 */
#include "log/filelogger/filelogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/fake_clock.h"
#include "base/time.h"

namespace orvane::filelogger {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FileLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The local zone is pinned at UTC+2 (7200 seconds) so stamps and file names don't depend on
    // the host; TearDown clears it again.
    base::SetLocalZoneForTest(2 * 3600);
    std::random_device rd;
    // The random component keeps separate runs apart; the "Logs" leaf is not created here, so
    // unless a test makes it, the logger has to.
    dir_ = fs::temp_directory_path() / ("filelogger-test-" + std::to_string(rd())) / "Logs";
  }
  void TearDown() override {
    base::SetLocalZoneForTest(std::nullopt);
    std::error_code ec;
    // Removing the parent takes the random directory with everything in it; the error_code
    // overload keeps a failed removal from throwing in TearDown.
    fs::remove_all(dir_.parent_path(), ec);
  }
  base::Logf Make(base::FakeClock& clock) {
    // forwarded_ sees every line the logger passes on, including its own status lines such as the
    // "local disk logdir" announcement.
    return NewInDir(dir_.string(), "orvane-service", "abc", [this](const base::LogLine& l) {
      forwarded_.emplace_back(l.text);
    }, clock);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // directory_iterator order is unspecified, hence the sort; it throws if dir_ does not exist,
    // so call this only once the directory is there.
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::vector<std::string> forwarded_;
};

TEST_F(FileLoggerTest, DailyFileRollsOverAtLocalMidnightNamingThePreviousFile) {
  // 21:59:59.250 UTC plus two hours is 23:59:59.250 local, so Advance(1s) lands at 00:00:00.250 on
  // the next local day and forces a new file.
  base::Time start = base::Time::FromUTCDate(2024, 3, 5, 21, 59, 59, 250000000);  // 23:59:59.250 local
  base::FakeClock clock(start);
  base::Logf logf = Make(clock);
  base::Log(logf, "hello %d", 1);
  clock.Advance(1s);
  // In the file a leading "YYYY/MM/DD HH:MM:SS " stamp is dropped and replaced by the logger's
  // own, but the forwarded copy keeps the text unchanged.
  base::Log(logf, "2024/03/05 10:20:30 world\n");

  // The second file's Unix part is start.Unix() + 1, one second later than the first.
  std::string first = "orvane-service-20240305T235959-" + std::to_string(start.Unix()) + ".txt";
  std::string second = "orvane-service-20240306T000000-" + std::to_string(start.Unix() + 1) + ".txt";
  ASSERT_EQ(Names(), (std::vector<std::string>{first, second}));
  EXPECT_EQ(Read(dir_ / first), "(logID \"abc\")\n2024-03-05T23:59:59.250+02:00: hello 1\n");
  // The header of the follow-on file names the file it continues.
  EXPECT_EQ(Read(dir_ / second), "(logID \"abc\"; continued from log file " + first +
                                     ")\n2024-03-06T00:00:00.250+02:00: world\n");
  EXPECT_EQ(forwarded_, (std::vector<std::string>{"local disk logdir: " + dir_.string(), "hello 1",
                                                  "2024/03/05 10:20:30 world\n"}));
}

TEST_F(FileLoggerTest, UtcZoneIsWrittenAsZAndEmptyLinesAreIgnored) {
  base::SetLocalZoneForTest(0);
  // 7000000 ns is 7 ms, written as ".007"; a zero offset is written as "Z" rather than "+00:00".
  base::FakeClock clock(base::Time::FromUTCDate(2024, 3, 5, 10, 0, 0, 7000000));
  base::Logf logf = Make(clock);
  base::Log(logf, "");
  base::Log(logf, "x");
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(Read(dir_ / names[0]), "(logID \"abc\")\n2024-03-05T10:00:00.007Z: x\n");
  // Two forwarded lines are the directory announcement and "x", so the empty line was dropped from
  // the forwarding path as well as from the file.
  EXPECT_EQ(forwarded_.size(), 2u);
}

TEST_F(FileLoggerTest, CleaningRemovesOldestBeyondFiftyFilesBeforeNewFile) {
  fs::create_directories(dir_);
  for (int i = 0; i < 51; ++i) {
    char name[64];
    // Days cycle 01..28 (i % 28 + 1) with Unix parts 1000..1050, so the first name in sorted order
    // is day 01 with 1000, ahead of day 01 with 1028.
    std::snprintf(name, sizeof name, "orvane-service-202001%02dT000000-%d.txt", i % 28 + 1, 1000 + i);
    std::ofstream(dir_ / name, std::ios::binary) << std::string(200000, 'x');
  }
  // A file without the logger's prefix must survive cleaning.
  std::ofstream(dir_ / "other-file.txt") << "not ours";
  std::vector<std::string> before = Names();
  std::string oldest = before.front() == "orvane-service-20200101T000000-1000.txt" ? before.front() : "";
  ASSERT_FALSE(oldest.empty());

  base::FakeClock clock(base::Time::FromUTCDate(2024, 3, 5, 8, 0, 0));
  base::Logf logf = Make(clock);
  base::Log(logf, "line");
  EXPECT_FALSE(fs::exists(dir_ / oldest));
  EXPECT_TRUE(fs::exists(dir_ / "other-file.txt"));
  // Cleaning happens even though only one file was over the limit; the new file is made as well.
  EXPECT_EQ(Names().size(), 52u);  // 50 old, the new one, the foreign file
  // Cleaning is reported after the first line is forwarded; after removing one file, 50 files of
  // 200000 bytes leave 10000000 bytes.
  std::vector<std::string> want = {
      "local disk logdir: " + dir_.string(),
      "line",
      "cleaning log files; number of files 51 > 50",
      "cleaned log file " + (dir_ / oldest).string() + " (size 200000); new bytes=10000000, files=50",
  };
  EXPECT_EQ(forwarded_, want);
}

TEST_F(FileLoggerTest, DirectoryFailureKeepsForwardingWithoutFiles) {
  fs::create_directories(dir_.parent_path());
  // A regular file where the directory should be makes directory creation fail, so the logger only
  // forwards.
  std::ofstream(dir_) << "a file where the directory should be";
  base::FakeClock clock;
  base::Logf logf = Make(clock);
  base::Log(logf, "still forwarded");
  ASSERT_EQ(forwarded_.size(), 2u);
  EXPECT_TRUE(forwarded_[0].starts_with("failed to create local log directory; not writing logs to disk: "))
      << forwarded_[0];
  EXPECT_EQ(forwarded_[1], "still forwarded");
}

}  // namespace
}  // namespace orvane::filelogger
