// Kills a child that logs through a Logger on the buffer files at random
// moments and checks what reaches the log service across the restarts:
// nothing arrives corrupted, records arrive in write order, and every record
// whose write returned is uploaded. A record arrives twice only when the kill
// fell between the service accepting its batch and the child committing
// that batch: it then belongs to the last batch accepted before that kill.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "logvane/crash/killable_process.h"
#include "servers/log_service.h"
#include "support/poll_until.h"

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

// The number of a "rec N" record, or -1 for the uploader's own records.
long RecordNumber(const boost::json::object& o) {
  std::string_view text = o.at("text").as_string();
  if (!text.starts_with("rec ")) return -1;
  return std::strtol(std::string(text.substr(4)).c_str(), nullptr, 10);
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

  std::unique_ptr<KillableProcess> Spawn(long first, const fs::path& progress) {
    fs::path exe = fs::path(::testing::internal::GetArgvs()[0]).parent_path().parent_path() / "bin" /
                   "logvane_crash_child";
#ifdef _WIN32
    exe += ".exe";
#endif
    auto p = KillableProcess::Start(exe.string(),
                                    {base_.string(), svc_->URL(), std::to_string(first), progress.string()});
    EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().message());
    return p ? std::move(*p) : nullptr;
  }

  // Another process's progress: polled, with a bound so a child that never
  // starts fails the test instead of hanging it.
  static void WaitForFirstWrite(const fs::path& progress) {
    std::error_code ec;
    EXPECT_TRUE(testing::PollUntil(std::chrono::seconds(60), "the child's first write to " + progress.string(),
                                   [&] { return fs::file_size(progress, ec) > 0 && !ec; }));
  }

  // The number of requests once the service has finished what a killed
  // child sent just before dying: none more for a while.
  size_t SettledRequestCount() {
    size_t count = svc_->Requests().size();
    while (svc_->WaitForRequests(count + 1, 250ms)) count = svc_->Requests().size();
    return count;
  }

  fs::path dir_, base_;
  std::unique_ptr<testservers::LogService> svc_;
};

TEST_F(CrashTest, EveryReturnedRecordArrivesOnceInOrderAcrossRandomKills) {
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delay_ms(20, 400);
  std::vector<long> returned;          // numbers whose write returned, all runs
  std::vector<size_t> lastBeforeKill;  // index of the last request before each kill
  for (int run = 0; run < kKills; ++run) {
    fs::path progress = dir_ / ("progress-" + std::to_string(run));
    auto child = Spawn(run * kRunSpan, progress);
    ASSERT_TRUE(child);
    // A sanitizer-built child on a busy machine can take longer to start than
    // the longest kill delay; count the delay from its first finished write so
    // every run kills a writer, not a process still starting.
    WaitForFirstWrite(progress);
    // The kill moment is what is random here; nothing is awaited.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    child->Kill();
    size_t requests = SettledRequestCount();
    if (requests > 0) lastBeforeKill.push_back(requests - 1);
    std::istringstream in(ReadFile(progress));
    for (long n; in >> n;) returned.push_back(n);
  }
  ASSERT_GT(returned.size(), 0u);

  // A last run only uploads what is buffered.
  auto last = Spawn(-1, dir_ / "progress-final");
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
  last->Kill();

  // Records that may arrive again: those of the last batch accepted before a
  // kill, whose commit the kill may have prevented.
  std::vector<testservers::LogService::Request> reqs = svc_->Requests();
  std::set<long> mayRepeat;
  for (size_t i : lastBeforeKill) {
    boost::json::value batch = boost::json::parse(reqs[i].decoded_body);
    for (const boost::json::value& v : batch.as_array()) {
      mayRepeat.insert(RecordNumber(v.as_object()));
    }
  }

  // Nothing corrupted: every body was a JSON array of objects (the service
  // checks), every record carries the uploader's stamp (raw lines would
  // not) and a known text.
  std::vector<long> order;  // first arrivals
  std::set<long> seen;
  size_t repeats = 0;
  for (const auto& req : reqs) {
    EXPECT_EQ(req.status, 200) << req.decoded_body.substr(0, 200);
    boost::json::value batch = boost::json::parse(req.decoded_body);
    for (const boost::json::value& v : batch.as_array()) {
      const boost::json::object& o = v.as_object();
      ASSERT_TRUE(o.contains("logvane")) << boost::json::serialize(o);
      std::string_view text = o.at("text").as_string();
      long n = RecordNumber(o);
      if (n < 0) {
        EXPECT_TRUE(text == "logvane started" || text == "drain marker" || text == "logger closing down") << text;
        continue;
      }
      if (!seen.insert(n).second) {
        EXPECT_TRUE(mayRepeat.contains(n)) << "record " << n << " arrived twice";
        ++repeats;
        continue;
      }
      order.push_back(n);
    }
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "records arrived out of write order";
  size_t missing = 0;
  for (long n : returned) {
    if (!seen.contains(n)) {
      if (++missing <= 5) ADD_FAILURE() << "record " << n << " was written but never arrived";
    }
  }
  EXPECT_EQ(missing, 0u);
  RecordProperty("returned", static_cast<int>(returned.size()));
  RecordProperty("repeated_after_kill", static_cast<int>(repeats));
  std::printf("kills=%d returned=%zu arrived=%zu repeated_after_kill=%zu requests=%zu\n", kKills,
              returned.size(), seen.size(), repeats, reqs.size());
}

}  // namespace
}  // namespace orvane::logvane
