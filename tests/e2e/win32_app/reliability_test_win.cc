// Reliability of the real orvane-ipn.exe under Wine:
//   - the daemon (orvaned-sim.exe) is killed and started again many times
//     while the program runs: it reconnects every time, never ends, and its
//     thread and handle counts stay flat;
//   - the shell restarts (TaskbarCreated) many times: the icon is back each
//     time, with its picture and tool tip.
// The counts default to 200 and 100; ORVANE_E2E_RESTARTS and
// ORVANE_E2E_SHELL_RESTARTS change them (bench/soak-restarts runs 1,000).
// Each case prints its figures on lines starting with "figures:".
#include "base/win/windows_lean.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_fixture.h"
#include "base/format.h"
#include "e2e/win32/icon_match.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/tray_shell.h"

namespace orvane::e2e::win32app {
namespace {

using namespace win32;
using Clock = std::chrono::steady_clock;

constexpr char kScenario[] = R"({"State": 4,
  "Prefs": {"ControlURL": "https://control.orvane.example", "RouteAll": true, "AllowSingleHosts": true,
            "CorpDNS": true, "WantRunning": false, "Config": {"LoginName": "ana@example.com"}},
  "NetMap": {"SelfNode": {"ID": 1, "StableID": "nSELF", "Name": "desk.orvnet.example.", "User": 7,
                          "Addresses": ["100.64.0.1/32"], "ComputedName": "desk", "ComputedNameWithHost": "desk"},
             "Addresses": ["100.64.0.1/32"], "Peers": [], "User": 7,
             "UserProfiles": {"7": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana"}}},
  "Profiles": [{"ID": "p1", "Name": "ana@example.com", "Key": "profile-p1",
                "UserProfile": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana"}}]
})";
constexpr char kStoppedTip[] = "Orvane: Disconnected. Click to connect.";

// Process-wide figures are sampled this often (a handle-table read lists
// every handle of the Wine session, so not on every round).
constexpr int kSampleEvery = 10;
// Rounds before the first sample: lazily made objects (thread pool workers,
// the first pipe instances, GDI caches) exist by then.
constexpr int kWarmUpRounds = 10;
// What "flat" allows beyond the first sample: a task that happens to be
// running at the sample (a preference edit, a profile request) and the
// handles it holds. A leak per round would exceed it many times over.
constexpr int kThreadSlack = 3;
constexpr int kHandleSlack = 24;

int CountFromEnv(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  int n = std::atoi(v);
  return n > 0 ? n : fallback;
}

struct Sample {
  int round = 0;
  int threads = 0;
  int handles = 0;
  uint64_t working_set = 0;
  // The test process itself: a harness that leaked per round would in the
  // end starve Wine's process creation, and the program would be blamed.
  int harness_threads = 0;
  int harness_handles = 0;
};

void Figure(const std::string& line) {
  std::printf("figures: %s\n", line.c_str());
  std::fflush(stdout);
}

class ReliabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto place = PrepareAppTest("soak");
    ASSERT_TRUE(place) << place.error().message();
    dir_ = std::move(place->dir);
    pipe_ = std::move(place->pipe);
    tray_ = std::move(place->tray);
    ASSERT_NO_FATAL_FAILURE(StartSim());
    auto app = Process::Start(AppProgram(), AppOptions(pipe_, dir_));
    ASSERT_TRUE(app) << app.error().message();
    app_ = std::move(*app);
    auto icon = WaitForAppIcon(*tray_, *app_, kStoppedTip);
    ASSERT_TRUE(icon) << icon.error().message();
    icon_ = *icon;
  }

  void TearDown() override {
    if (app_) (void)CloseMenus(app_->pid());
    app_.reset();
    sim_.reset();
    tray_.reset();
  }

  void StartSim() {
    auto sim = StartSimulator(pipe_, kScenario, dir_);
    ASSERT_TRUE(sim) << sim.error().message();
    sim_ = std::move(*sim);
  }

  Sample Measure(int round) {
    Sample s{round};
    auto threads = app_->ThreadCount();
    auto handles = app_->HandleCount();
    auto ws = app_->WorkingSetSize();
    EXPECT_TRUE(threads && handles && ws);
    if (threads) s.threads = *threads;
    if (handles) s.handles = *handles;
    if (ws) s.working_set = *ws;
    auto own_threads = ThreadCountOf(::GetCurrentProcessId());
    auto own_handles = HandleCountOf(::GetCurrentProcessId());
    EXPECT_TRUE(own_threads && own_handles);
    if (own_threads) s.harness_threads = *own_threads;
    if (own_handles) s.harness_handles = *own_handles;
    return s;
  }

  std::wstring dir_;
  std::string pipe_;
  std::unique_ptr<StandInTray> tray_;
  std::unique_ptr<Process> sim_;
  std::unique_ptr<Process> app_;
  ShellIcon icon_;
};

TEST_F(ReliabilityTest, ReconnectsEveryTimeTheDaemonIsKilledAndStaysFlat) {
  const int rounds = CountFromEnv("ORVANE_E2E_RESTARTS", 200);
  SimControl ctl(pipe_);
  std::vector<Sample> samples;
  auto started = Clock::now();
  Clock::duration worst{};
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE(base::Sprintf("round %d", round));
    ASSERT_FALSE(sim_->Kill(1));
    sim_.reset();
    auto killed = Clock::now();
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // Reconnected: a new stream, and the first notification handled (the
    // program asks for the profiles after each one).
    auto watch = ctl.WaitForRequest("GET", "/localapi/v0/watch-ipn-bus");
    ASSERT_TRUE(watch) << watch.error().message() << "\nprogram output (tail):\n"
                       << app_->Output().substr(app_->Output().size() > 4000 ? app_->Output().size() - 4000 : 0);
    auto profiles = ctl.WaitForRequest("GET", "/localapi/v0/profiles");
    ASSERT_TRUE(profiles) << profiles.error().message();
    worst = std::max(worst, Clock::now() - killed);
    ASSERT_TRUE(app_->Running()) << "the program ended:\n" << app_->Output();
    if (round >= kWarmUpRounds && (round - kWarmUpRounds) % kSampleEvery == 0) samples.push_back(Measure(round));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (samples.empty() || samples.back().round != rounds) samples.push_back(Measure(rounds));

  // Still whole: the status is the daemon's, and the menu opens (no
  // leftover explanation of a broken connection).
  auto icon = tray_->WaitForIcon(app_->pid(), [](const ShellIcon& i) { return i.tool_tip == kStoppedTip; });
  ASSERT_TRUE(icon) << icon.error().message();
  ASSERT_FALSE(tray_->RightClick(*icon));
  auto menu = WaitForPopupMenu(app_->pid());
  EXPECT_TRUE(menu) << menu.error().message();
  EXPECT_FALSE(CloseMenus(app_->pid()));

  const Sample& first = samples.front();
  const Sample& last = samples.back();
  int max_threads = 0, max_handles = 0;
  for (const Sample& s : samples) {
    max_threads = std::max(max_threads, s.threads);
    max_handles = std::max(max_handles, s.handles);
  }
  Figure(base::Sprintf("daemon restarts: %d in %.1f s (%.0f ms per restart, slowest reconnect %d ms)", rounds,
                       seconds, seconds * 1000 / rounds,
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(worst).count())));
  Figure(base::Sprintf("threads: round %d: %d, round %d: %d, most %d", first.round, first.threads, last.round,
                       last.threads, max_threads));
  Figure(base::Sprintf("handles: round %d: %d, round %d: %d, most %d", first.round, first.handles, last.round,
                       last.handles, max_handles));
  Figure(base::Sprintf("harness (the test process): threads %d -> %d, handles %d -> %d", first.harness_threads,
                       last.harness_threads, first.harness_handles, last.harness_handles));
  Figure(base::Sprintf("working set: round %d: %d KiB, round %d: %d KiB", first.round,
                       static_cast<int>(first.working_set / 1024), last.round,
                       static_cast<int>(last.working_set / 1024)));
  RecordProperty("restarts", rounds);
  RecordProperty("threads_first", first.threads);
  RecordProperty("threads_last", last.threads);
  RecordProperty("handles_first", first.handles);
  RecordProperty("handles_last", last.handles);

  EXPECT_GT(first.handles, 0) << "the handle table gave nothing for the program";
  EXPECT_LE(last.threads, first.threads + kThreadSlack);
  EXPECT_LE(max_threads, first.threads + kThreadSlack);
  EXPECT_LE(last.handles, first.handles + kHandleSlack);
  EXPECT_LE(max_handles, first.handles + kHandleSlack);
  EXPECT_LE(last.harness_threads, first.harness_threads + kThreadSlack) << "the harness leaks threads";
  EXPECT_LE(last.harness_handles, first.harness_handles + kHandleSlack) << "the harness leaks handles";
}

TEST_F(ReliabilityTest, IconComesBackAfterEveryShellRestart) {
  const int rounds = CountFromEnv("ORVANE_E2E_SHELL_RESTARTS", 100);
  auto group = MatchIconGroup(AppProgram(), icon_.picture);
  ASSERT_TRUE(group) << group.error().message();
  auto started = Clock::now();
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE(base::Sprintf("round %d", round));
    ASSERT_FALSE(tray_->RestartShell());
    auto icon = tray_->WaitForIcon(app_->pid(), [&](const ShellIcon& i) {
      return i.version == NOTIFYICON_VERSION_4 && !i.hidden && i.tool_tip == kStoppedTip && !i.picture.empty();
    });
    ASSERT_TRUE(icon) << icon.error().message() << "\nprogram output:\n" << app_->Output();
    EXPECT_EQ(icon->picture, icon_.picture) << "round " << round;
    ASSERT_TRUE(icon->has_guid);
    EXPECT_EQ(std::memcmp(&icon->guid, &icon_.guid, sizeof(GUID)), 0);
    ASSERT_EQ(tray_->Icons().size(), 1u) << "one icon, not a second one beside it";
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  Figure(base::Sprintf("shell restarts: %d in %.1f s, icon group %d each time", rounds, seconds, *group));
  // The icon still works after the last restart.
  auto icon = tray_->WaitForIcon(app_->pid());
  ASSERT_TRUE(icon);
  ASSERT_FALSE(tray_->RightClick(*icon));
  auto menu = WaitForPopupMenu(app_->pid());
  EXPECT_TRUE(menu) << menu.error().message();
  EXPECT_TRUE(app_->Running());
}

}  // namespace
}  // namespace orvane::e2e::win32app
