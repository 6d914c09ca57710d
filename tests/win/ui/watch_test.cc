// The watch loop against the simulator: the move from the first watch (mask
// 14) to the one with traffic counters (mask 15), in the order the loop
// takes its events, and what becomes of the first watcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "client/sim_fixture.h"
#include "support/poll_until.h"
#include "win/ui/app.h"

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

constexpr std::string_view kConnected = "watchBackend: connected.";
constexpr std::string_view kHandled = "Handle: logs: be:";  // every first notification of a watch
constexpr std::string_view kSwitching = "Beginning to watch engine updates";
constexpr std::string_view kDisconnected = "disconnected after";
constexpr std::string_view kConnectFailed = "watchBackend: Connect: ";
constexpr std::string_view kBackoff = "ipnclient: [v1] backoff: ";

constexpr std::string_view kWatch14 = "GET /localapi/v0/watch-ipn-bus?mask=14";
constexpr std::string_view kWatch15 = "GET /localapi/v0/watch-ipn-bus?mask=15";
constexpr std::string_view kStart = "POST /localapi/v0/start";

// The application's log lines, which a test can wait for.
class logSink {
 public:
  void Add(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
    cv_.notify_all();
  }
  int Count(std::string_view needle) {
    std::lock_guard lock(mu_);
    return CountLocked(needle);
  }
  // Waits until `needle` has been logged `times` times; fails the test with
  // the whole log after 20 seconds.
  void Await(std::string_view needle, int times = 1) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 20s, [&] { return CountLocked(needle) >= times; })) {
      ADD_FAILURE() << "never logged " << times << "x \"" << needle << "\"; log:\n" << JoinedLocked();
    }
  }
  // The lines that contain one of `needles`, each reduced to that needle.
  std::vector<std::string> Sequence(std::initializer_list<std::string_view> needles) {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      for (std::string_view n : needles) {
        if (l.find(n) != std::string::npos) {
          out.emplace_back(n);
          break;
        }
      }
    }
    return out;
  }
  std::string Joined() {
    std::lock_guard lock(mu_);
    return JoinedLocked();
  }

 private:
  int CountLocked(std::string_view needle) {
    int n = 0;
    for (const auto& l : lines_) n += l.find(needle) != std::string::npos;
    return n;
  }
  std::string JoinedLocked() {
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

class WatchTest : public client::SimTest {
 protected:
  void SetUp() override {}
  void TearDown() override {
    if (app_) {
      app_->Dispose();
      app_.reset();  // ends the watch loop and waits for it
    }
    client::SimTest::TearDown();
  }

  // The daemon in `state`, reporting a backend log ID with the state so that
  // the first notification of every watch logs a line.
  void StartDaemon(int state) {
    json::object scenario = json::parse(client::kTestScenario).as_object();
    scenario["State"] = state;
    scenario["BackendLogID"] = "be-1";
    ASSERT_NO_FATAL_FAILURE(StartSim(json::serialize(scenario)));
  }
  void StartWatching() {
    auto a = newApp(std::string(64, 'a'), [this](const base::LogLine& l) { log_.Add(std::string(l.text)); },
                    appDeps{ep_.path(), nullptr});
    ASSERT_TRUE(a) << a.error().message();
    app_ = std::move(*a);
    app_->goTask([a = app_.get()] { a->watchBackendLoop(); });
  }

  // The watch, start and profile requests the daemon received, in order, as
  // "METHOD target".
  std::vector<std::string> WatchRequests() {
    std::vector<std::string> out;
    for (const auto& r : daemon().Requests()) {
      std::string line = r.method + " " + r.target;
      if (line.starts_with("GET /localapi/v0/watch-ipn-bus") || line == kStart ||
          line.starts_with("GET /localapi/v0/profiles/")) {
        out.push_back(line);
      }
    }
    return out;
  }
  size_t CountOf(const std::vector<std::string>& requests, std::string_view want) {
    return std::count(requests.begin(), requests.end(), want);
  }
  void AwaitOpenWatches(size_t n) {
    auto [ctx, cancel] = base::Context::WithTimeout(bg_, 20s);
    ASSERT_TRUE(daemon().AwaitWatches(n, ctx)) << "open watches: " << daemon().OpenWatches() << "; log:\n"
                                               << log_.Joined();
  }

  logSink log_;
  std::unique_ptr<app> app_;
};

TEST_F(WatchTest, TheRunningNotificationIsHandledBeforeTheEngineWatchOpens) {
  StartDaemon(6);
  StartWatching();
  log_.Await(kHandled, 2);  // the first watch's, then the engine watch's

  EXPECT_EQ(log_.Sequence({kConnected, kHandled, kSwitching}),
            (std::vector<std::string>{std::string(kConnected), std::string(kHandled), std::string(kSwitching),
                                      std::string(kHandled)}))
      << log_.Joined();
  std::vector<std::string> requests = WatchRequests();
  // The notification that carried Running is handled first (its profile
  // refresh), and only then is the second watch requested.
  ASSERT_GE(requests.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 4),
            (std::vector<std::string>{std::string(kWatch14), std::string(kStart), "GET /localapi/v0/profiles/current",
                                      "GET /localapi/v0/profiles/"}));
  EXPECT_EQ(CountOf(requests, kWatch14), 1u);
  EXPECT_EQ(CountOf(requests, kWatch15), 1u);
  EXPECT_EQ(CountOf(requests, kStart), 1u) << "one start request per connection";

  // The loop now follows the engine watch alone: only it carries counters.
  AwaitOpenWatches(1);
  EXPECT_EQ(daemon().OpenWatchMasks(), std::vector<uint64_t>{15});
  EXPECT_EQ(app_->EngineStatus().RBytes, 1000);
}

// A notification that arrives on the first watch while the one that carried
// Running is still being handled (its profile refresh held up by the
// daemon) is handled on that watch, before the switch.
TEST_F(WatchTest, WhatArrivesWhileRunningIsHandledComesBeforeTheSwitch) {
  StartDaemon(4);
  StartWatching();
  log_.Await(kHandled);
  SetFaults(R"({"Delays": [{"Method": "GET", "Path": "/localapi/v0/profiles/current", "Delay": "3s"}]})");
  const size_t refreshesBefore = CountOf(WatchRequests(), "GET /localapi/v0/profiles/current");
  daemon().InjectNotify(json::object{{"State", 6}, {"BackendLogID", "be-running"}});
  auto held = daemon().WaitForRequest("GET", "/localapi/v0/profiles/current", refreshesBefore + 1);
  ASSERT_TRUE(held) << held.error().message();
  daemon().InjectNotify(json::object{{"BackendLogID", "be-meanwhile"}});
  log_.Await(kSwitching);
  SetFaults("{}");

  EXPECT_EQ(log_.Sequence({"be:be-running", "be:be-meanwhile", kSwitching}),
            (std::vector<std::string>{"be:be-running", "be:be-meanwhile", std::string(kSwitching)}))
      << log_.Joined();
  // The loop then follows the engine watch alone.
  EXPECT_TRUE(testing::PollUntil(testing::kWaitLimit, "the engine watch alone open",
                                 [&] { return daemon().OpenWatchMasks() == std::vector<uint64_t>{15}; }))
      << log_.Joined();
  EXPECT_EQ(log_.Count(kDisconnected), 0) << log_.Joined();
}

TEST_F(WatchTest, TheFirstWatchersErrorIsIgnoredAndRunningDoesNotSwitchTwice) {
  StartDaemon(6);
  StartWatching();
  log_.Await(kHandled, 2);
  // The first watcher has been closed and its reader has moved on: its error
  // came before the engine watch's first notification.
  AwaitOpenWatches(1);

  // The connection is still followed, and a later Running opens nothing.
  daemon().InjectNotify(json::object{{"State", 6}, {"BackendLogID", "be-later"}});
  log_.Await("Handle: logs: be:be-later");

  EXPECT_EQ(log_.Count(kDisconnected), 0) << log_.Joined();
  EXPECT_EQ(log_.Count(kSwitching), 1);
  std::vector<std::string> requests = WatchRequests();
  EXPECT_EQ(CountOf(requests, kWatch14), 1u) << "no reconnection";
  EXPECT_EQ(CountOf(requests, kWatch15), 1u);
  EXPECT_EQ(CountOf(requests, kStart), 1u);
  EXPECT_EQ(daemon().OpenWatchMasks(), std::vector<uint64_t>{15});
}

TEST_F(WatchTest, ARefusedEngineWatchEndsTheConnectionAtOnceAndTheNextStartsWithMask14) {
  StartDaemon(4);
  StartWatching();
  log_.Await(kHandled);
  SetFaults(R"({"Errors": [{"Method": "GET", "Path": "/localapi/v0/watch-ipn-bus", "Status": 500,
                            "Body": "{\"Error\": \"no more watches\"}"}]})");
  daemon().InjectNotify(json::object{{"State", 6}});
  log_.Await(kConnectFailed, 2);  // the engine watch, then a new first watch
  AwaitOpenWatches(0);            // the first watcher was closed with the connection
  SetFaults("{}");
  log_.Await(kConnected, 2);

  std::vector<std::string> watches;
  for (const std::string& r : WatchRequests()) {
    if (r.starts_with("GET /localapi/v0/watch-ipn-bus")) watches.push_back(r);
  }
  ASSERT_GE(watches.size(), 4u) << log_.Joined();
  EXPECT_EQ(watches[0], kWatch14);
  EXPECT_EQ(watches[1], kWatch15);
  EXPECT_EQ(watches[2], kWatch14) << "the next connection starts over";
  EXPECT_EQ(log_.Count(kDisconnected), 0) << "the refused switch returns at once; log:\n" << log_.Joined();
  // One back-off step per refused first watch and none for the refused
  // engine watch.
  const size_t refusedFirstWatches = CountOf(watches, kWatch14) - 2;
  EXPECT_EQ(static_cast<size_t>(log_.Count(kBackoff)), refusedFirstWatches) << log_.Joined();
  EXPECT_EQ(log_.Sequence({kSwitching, kConnectFailed}).front(), kSwitching);
}

}  // namespace
}  // namespace orvane::ui
