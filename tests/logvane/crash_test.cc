// Kills a child that logs through a Logger on the buffer files at random
// moments and checks what reaches the log service across the restarts:
// nothing arrives corrupted, records arrive in write order, and every record
// whose write returned is uploaded, or was given up by the recovery rule
// (both files holding data at open keeps only the newer one), or was in the
// batch in hand when the process died (its lines had already left the
// files): at most one contiguous block of records per kill.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "servers/log_service.h"

extern char** environ;

namespace orvane::logvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kKills = 24;
constexpr long kRunSpan = 1000000;  // numbers of run r start at r * kRunSpan

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The record numbers in buffer-file content ("rec N" text records).
std::vector<long> NumbersIn(const std::string& content) {
  std::vector<long> out;
  size_t pos = 0;
  while ((pos = content.find("\"text\": \"rec ", pos)) != std::string::npos) {
    pos += 13;
    out.push_back(std::strtol(content.c_str() + pos, nullptr, 10));
  }
  return out;
}

int64_t MTime(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return 0;
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("logvane-crash-" + std::to_string(rd()));
    fs::create_directories(dir_);
    base_ = dir_ / "orvane-ipn";
    auto s = testservers::LogService::Start();
    ASSERT_TRUE(s.has_value());
    svc_ = std::move(*s);
  }
  void TearDown() override {
    svc_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // What the next open will give up: with both files holding data, the
  // older one's lines (file 1 counts as newer on equal times).
  void AccountRecoveryRule() {
    fs::path f1 = base_.string() + ".log1.txt", f2 = base_.string() + ".log2.txt";
    std::string c1 = ReadFile(f1), c2 = ReadFile(f2);
    if (c1.empty() || c2.empty()) return;
    const std::string& older = MTime(f1) >= MTime(f2) ? c2 : c1;
    for (long n : NumbersIn(older)) given_up_.insert(n);
  }

  pid_t Spawn(long first, const fs::path& progress) {
    std::string child = (fs::path(::testing::internal::GetArgvs()[0]).parent_path().parent_path() / "bin" /
                         "logvane_crash_child")
                            .string();
    std::string b = base_.string(), url = svc_->URL(), f = std::to_string(first), p = progress.string();
    char* argv[] = {child.data(), b.data(), url.data(), f.data(), p.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, environ), 0) << child;
    return pid;
  }

  // Another process's progress: polled, with a bound so a child that never
  // starts fails the test instead of hanging it.
  static void WaitForFirstWrite(const fs::path& progress) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::file_size(progress, ec) > 0 && !ec) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "child never finished a write: " << progress;
  }

  static void Kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  fs::path dir_, base_;
  std::unique_ptr<testservers::LogService> svc_;
  std::set<long> given_up_;
};

TEST_F(CrashTest, RecordsSurviveRandomKillsWithoutCorruptionOrReordering) {
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delay_ms(20, 400);
  std::vector<long> returned;  // numbers whose write returned, all runs
  for (int run = 0; run < kKills; ++run) {
    AccountRecoveryRule();
    fs::path progress = dir_ / ("progress-" + std::to_string(run));
    pid_t pid = Spawn(run * kRunSpan, progress);
    // A sanitizer-built child on a busy machine can take longer to start than
    // the longest kill delay; count the delay from its first finished write so
    // every run kills a writer, not a process still starting.
    WaitForFirstWrite(progress);
    // The kill moment is what is random here; nothing is awaited.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    Kill(pid);
    std::istringstream in(ReadFile(progress));
    for (long n; in >> n;) returned.push_back(n);
  }
  ASSERT_GT(returned.size(), 0u);

  // A last run only uploads what is buffered.
  AccountRecoveryRule();
  pid_t pid = Spawn(-1, dir_ / "progress-final");
  auto drained = [&] {
    for (const std::string& r : svc_->Records()) {
      if (r.find("\"text\":\"drain marker\"") != std::string::npos) return true;
    }
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!drained() && std::chrono::steady_clock::now() < deadline) {
    (void)svc_->WaitForRecords(svc_->Records().size() + 1, 1s);
  }
  ASSERT_TRUE(drained());
  Kill(pid);

  // Nothing corrupted: every body was a JSON array of objects, every record
  // carries the uploader's stamp (raw lines would not) and a known text.
  for (const auto& req : svc_->Requests()) EXPECT_EQ(req.status, 200) << req.decoded_body.substr(0, 200);
  std::map<long, std::vector<long>> by_run;  // first occurrences, per run
  std::set<long> seen;
  size_t duplicates = 0;
  for (const std::string& r : svc_->Records()) {
    boost::json::object o = boost::json::parse(r).as_object();
    ASSERT_TRUE(o.contains("logvane")) << r;
    std::string text(o.at("text").as_string());
    if (text == "logvane started" || text == "drain marker") continue;
    ASSERT_TRUE(text.starts_with("rec ")) << r;
    long n = std::strtol(text.c_str() + 4, nullptr, 10);
    if (!seen.insert(n).second) {
      ++duplicates;  // re-sent after a kill between upload and truncation
      continue;
    }
    by_run[n / kRunSpan].push_back(n);
  }
  for (const auto& [run, nums] : by_run) {
    EXPECT_TRUE(std::is_sorted(nums.begin(), nums.end())) << "run " << run << " out of order";
  }
  // Records lost with a batch in hand: one contiguous block of the write
  // order per kill at most.
  size_t missing = 0, blocks = 0;
  bool in_block = false;
  for (long n : returned) {
    bool lost = !seen.contains(n) && !given_up_.contains(n);
    if (lost) ++missing;
    if (lost && !in_block) ++blocks;
    in_block = lost;
  }
  EXPECT_LE(blocks, static_cast<size_t>(kKills));
  RecordProperty("returned", static_cast<int>(returned.size()));
  RecordProperty("given_up_by_recovery", static_cast<int>(given_up_.size()));
  RecordProperty("duplicates", static_cast<int>(duplicates));
  RecordProperty("lost_in_flight", static_cast<int>(missing));
  std::printf("returned=%zu uploaded=%zu given_up=%zu lost_in_flight=%zu (blocks=%zu) duplicates=%zu\n",
              returned.size(), seen.size(), given_up_.size(), missing, blocks, duplicates);
}

}  // namespace
}  // namespace orvane::logvane
