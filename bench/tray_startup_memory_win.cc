// Under Wine: how long orvane-ipn.exe takes from process start to its tray
// icon, and its memory at idle before the first network map and after a
// map of 10,000 peers, against orvaned-sim.exe on a pipe of its own and the
// end-to-end harness's stand-in tray.
//
// Memory: Wine gives 0 for PrivateUsage, so the figure is the working set
// minus the working set of the smallest Win32 program (idle_win32_program,
// Wine's own DLLs) measured in the same run. Both raw figures are printed.
//
// Goals at 10,000 peers: idle working set beyond the trivial program at most
// 8 MiB; daemon restarted with the map until the UI has caught up at most
// 400 ms (printed from the restart and from the simulator being up, since the
// stand-in's own start-up, parsing a 13 MB scenario, is no work of the
// program); right click to the menu shown at most 16 ms median (printed with
// the toolkit's small tray program's figure of the same run: Wine's own
// floor); what the map adds at most 1.0x its JSON. bench/wine-memory-breakdown
// says where the idle working set goes; bench/wine-watch-stream splits one
// watch of the map into pipe I/O and decoding. With --compare, another build
// of the program is measured idle beside this one (before and after a cut in
// one run).
//
//   tray_startup_memory [--runs N] [--clicks N] [--peers N] [--hold-idle SECONDS] [--app-output]
//                       [--compare OTHER_BUILD.exe]
// Run through bench/wine-startup-memory.
#include "base/win/windows_lean.h"

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/tray_shell.h"
#include "e2e/win32_app/app_fixture.h"
#include "fixture.h"

#include <boost/json.hpp>

namespace {

using namespace orvane::e2e::win32;
using namespace orvane::e2e::win32app;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Stopped, logged in, no network map yet.
constexpr char kScenario[] = R"({"State": 4,
  "Prefs": {"ControlURL": "https://controlplane.orvane.com", "RouteAll": true, "AllowSingleHosts": true,
            "CorpDNS": true, "WantRunning": false, "Config": {"LoginName": "admin@example.com"}},
  "Profiles": [{"ID": "p1", "Name": "admin@example.com", "Key": "k1",
                "UserProfile": {"ID": 1, "LoginName": "admin@example.com", "DisplayName": "Admin"}}]
})";
constexpr char kStoppedTip[] = "Orvane: Disconnected. Click to connect.";
// Idle means: no notification, click or timer work pending for this long.
constexpr auto kSettle = 3s;
constexpr auto kMapTimeout = 120s;  // 13 MB through Wine's pipes, twice

struct Memory {
  uint64_t working_set = 0;
  uint64_t peak_working_set = 0;
  uint64_t private_usage = 0;
};

Memory MemoryOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  Memory m;
  if (::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc)) {
    m.working_set = pmc.WorkingSetSize;
    m.peak_working_set = pmc.PeakWorkingSetSize;
    m.private_usage = pmc.PrivateUsage;
  }
  return m;
}

double MiB(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }
double MiB(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "tray_startup_memory: %s\n", what.c_str());
  std::exit(1);
}

std::unique_ptr<Process> StartApp(const std::string& pipe, const std::wstring& dir) {
  auto app = Process::Start(AppProgram(), AppOptions(pipe, dir));
  if (!app) Die(app.error().message());
  return std::move(*app);
}

bool Shown(const ShellIcon& i) { return i.version == NOTIFYICON_VERSION_4 && !i.hidden && !i.picture.empty(); }

// The working set of `program` idle before any map: started against the
// simulator with a stand-in tray, its stopped state shown, then settled.
uint64_t IdleWorkingSet(const std::wstring& program, const std::string& pipe, const std::wstring& dir) {
  auto tray = StandInTray::Start();
  if (!tray) Die(tray.error().message());
  auto app = Process::Start(program, AppOptions(pipe, dir));
  if (!app) Die(app.error().message());
  auto icon = (*tray)->WaitForIcon((*app)->pid(), [](const ShellIcon& i) { return Shown(i) && i.tool_tip == kStoppedTip; },
                                   60s);
  if (!icon) Die(icon.error().message() + "\n" + (*app)->Output());
  std::this_thread::sleep_for(kSettle);
  const uint64_t ws = MemoryOf((*app)->handle()).working_set;
  (void)(*app)->Kill();
  return ws;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Right click to the popup menu shown, `count` times; sorted. Polled every
// millisecond: the harness's wait backs off to 16 ms between looks, too
// coarse for a figure whose goal is one frame.
std::vector<double> TimeRightClicks(StandInTray& tray, const ShellIcon& icon, DWORD pid, int count) {
  std::vector<double> ms;
  for (int run = 0; run < count; ++run) {
    auto t_open = Clock::now();
    if (auto err = tray.RightClick(icon)) Die(err.message());
    while (OpenMenuWindows(pid).empty()) {
      if (Clock::now() - t_open > kMapTimeout) Die("no popup menu after a right click");
      std::this_thread::sleep_for(1ms);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t_open).count());
    if (auto err = CloseMenus(pid)) Die(err.message());
    std::this_thread::sleep_for(500ms);
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int clicks = 0;  // right clicks timed with the map; 0: as many as runs
  int peers = 10000;
  int hold_idle_s = 0;  // keeps the program idle that long (bench/wine-memory-breakdown meanwhile)
  bool app_output = false;  // the program's output until idle, e.g. with WINEDEBUG=+loaddll,+timestamp
  std::wstring compare;     // another build of the program, measured idle beside this one
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--peers" && i + 1 < argc) {
      peers = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--clicks" && i + 1 < argc) {
      clicks = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--hold-idle" && i + 1 < argc) {
      hold_idle_s = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--app-output") {
      app_output = true;
    } else if (a == "--compare" && i + 1 < argc) {
      compare = orvane::base::Utf8ToWide(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: tray_startup_memory [--runs N] [--clicks N] [--peers N] [--hold-idle SECONDS] [--app-output]\n"
                   "                           [--compare OTHER_BUILD.exe]\n");
      return 2;
    }
  }
  if (clicks == 0) clicks = runs;
  auto dir = NewTestDir("bench");
  if (!dir) Die(dir.error().message());
  const std::string pipe = NewPipeName("bench");
  auto sim = StartSimulator(pipe, kScenario, *dir);
  if (!sim) Die(sim.error().message());
  SimControl ctl(pipe);

  // Start-up: process start to the icon in the tray, and to the first
  // state's tool tip (the daemon reached and its state shown).
  std::vector<double> to_log, to_icon, to_state;
  for (int run = 0; run < runs; ++run) {
    auto tray = StandInTray::Start();
    if (!tray) Die(tray.error().message());
    auto t0 = Clock::now();
    auto app = StartApp(pipe, *dir);
    if (orvane::base::Error err = app->WaitForLine("log ok.", 60s)) Die(err.message());
    to_log.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    auto icon = (*tray)->WaitForIcon(app->pid(), Shown, 60s);
    if (!icon) Die(icon.error().message() + "\n" + app->Output());
    to_icon.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    icon = (*tray)->WaitForIcon(app->pid(), [](const ShellIcon& i) { return Shown(i) && i.tool_tip == kStoppedTip; },
                                60s);
    if (!icon) Die(icon.error().message() + "\n" + app->Output());
    to_state.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    (void)app->Kill();
  }
  std::sort(to_log.begin(), to_log.end());
  std::sort(to_icon.begin(), to_icon.end());
  std::sort(to_state.begin(), to_state.end());
  std::printf("figures: start to \"log ok.\" (log policy made): median %.0f ms (min %.0f, max %.0f)\n",
              to_log[to_log.size() / 2], to_log.front(), to_log.back());
  std::printf("figures: start to tray icon: median %.0f ms (min %.0f, max %.0f, %d runs)\n", to_icon[to_icon.size() / 2],
              to_icon.front(), to_icon.back(), runs);
  std::printf("figures: start to first state shown: median %.0f ms (min %.0f, max %.0f)\n",
              to_state[to_state.size() / 2], to_state.front(), to_state.back());

  // The baseline: Wine's own share of every program's working set.
  auto idle = Process::Start(BuildTreePath(L"bench\\idle_win32_program.exe"));
  if (!idle) Die(idle.error().message());
  if (orvane::base::Error err = (*idle)->WaitForLine("ready")) Die(err.message());
  std::this_thread::sleep_for(kSettle);
  const Memory baseline = MemoryOf((*idle)->handle());

  // Another build beside this one, idle before the map, alternating so that
  // a change of load reaches both alike.
  if (!compare.empty()) {
    std::vector<double> mine, other;
    for (int run = 0; run < runs; ++run) {
      other.push_back(MiB(static_cast<int64_t>(IdleWorkingSet(compare, pipe, *dir)) -
                          static_cast<int64_t>(baseline.working_set)));
      mine.push_back(MiB(static_cast<int64_t>(IdleWorkingSet(AppProgram(), pipe, *dir)) -
                         static_cast<int64_t>(baseline.working_set)));
    }
    std::printf("figures: idle before the map, beyond the trivial program, median of %d: %s %.1f MiB (min %.1f, "
                "max %.1f); this build %.1f MiB (min %.1f, max %.1f)\n",
                runs, orvane::base::WideToUtf8(compare).c_str(), Median(other),
                *std::min_element(other.begin(), other.end()), *std::max_element(other.begin(), other.end()),
                Median(mine), *std::min_element(mine.begin(), mine.end()), *std::max_element(mine.begin(), mine.end()));
    std::fflush(stdout);
  }

  auto tray = StandInTray::Start();
  if (!tray) Die(tray.error().message());
  auto app = StartApp(pipe, *dir);
  auto icon = (*tray)->WaitForIcon(app->pid(), [](const ShellIcon& i) { return Shown(i) && i.tool_tip == kStoppedTip; },
                                   60s);
  if (!icon) Die(icon.error().message());
  std::this_thread::sleep_for(kSettle);
  const Memory before = MemoryOf(app->handle());
  if (app_output) std::fprintf(stderr, "tray_startup_memory: the program's output until idle:\n%s\n", app->Output().c_str());
  if (hold_idle_s > 0) {
    std::printf("figures: holding the program idle for %d s\n", hold_idle_s);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(hold_idle_s));
  }

  // The map: the daemon restarts with it, as after a reboot, and sends it
  // when the program's watch starts (the simulator's control endpoint would
  // take a minute to accept 13 MB under Wine).
  const std::string notify = orvane::fixture::MakeNotifyJson(peers);
  std::string scenario;
  {
    namespace json = boost::json;
    json::object n = json::parse(notify).as_object();
    json::object sc = json::parse(kScenario).as_object();
    sc["State"] = n["State"];
    sc["Prefs"] = n["Prefs"];
    sc["NetMap"] = n["NetMap"];
    scenario = json::serialize(sc);
  }
  (void)(*sim)->Kill();
  sim->reset();
  auto t0 = Clock::now();
  sim = StartSimulator(pipe, scenario, *dir);
  if (!sim) Die(sim.error().message());
  const double injected_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  // Running is seen, so the program watches again with the engine mask and
  // gets the whole map a second time; done once it has asked for the
  // profiles after that notification and the UI thread has caught up (the
  // context menu opens only after every earlier post ran).
  auto rewatch = ctl.WaitForRequest("GET", "/localapi/v0/watch-ipn-bus?mask=15", {}, 0, kMapTimeout);
  if (!rewatch) Die(rewatch.error().message());
  const double rewatch_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  auto all = ctl.Requests();
  if (!all) Die(all.error().message());
  size_t rewatch_index = 0;
  for (const SimRequest& r : *all) {
    if (r.target.starts_with("/localapi/v0/watch-ipn-bus?mask=15")) rewatch_index = static_cast<size_t>(r.index) + 1;
  }
  auto profiles = ctl.WaitForRequest("GET", "/localapi/v0/profiles", {}, rewatch_index, kMapTimeout);
  if (!profiles) Die(profiles.error().message());
  const double profiles_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  // Connected; the fixture's login expires soon, so the tool tip may ask
  // for a refresh instead.
  icon = (*tray)->WaitForIcon(app->pid(), [](const ShellIcon& i) { return i.tool_tip != kStoppedTip; }, kMapTimeout);
  if (!icon) Die(icon.error().message());
  if (auto err = (*tray)->RightClick(*icon)) Die(err.message());
  if (auto menu = WaitForPopupMenu(app->pid(), kMapTimeout); !menu) Die(menu.error().message());
  const double handled_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  (void)CloseMenus(app->pid());
  std::this_thread::sleep_for(kSettle);
  const Memory after = MemoryOf(app->handle());

  // Opening the menu with the map in place: the native menu is built anew
  // (the devices section's submenus for every owner and peer included)
  // before the popup shows.
  std::vector<double> open_ms = TimeRightClicks(**tray, *icon, app->pid(), clicks);
  // Wine's own share: the same for the toolkit's small tray program (a
  // menu of a dozen items), in the same run.
  std::vector<double> small_ms;
  {
    auto small = Process::Start(BuildTreePath(L"bin\\e2e_harness_tray.exe"));
    if (!small) Die(small.error().message());
    if (orvane::base::Error err = (*small)->WaitForLine("ready")) Die(err.message());
    auto small_icon = (*tray)->WaitForIcon((*small)->pid(), Shown, 60s);
    if (!small_icon) Die(small_icon.error().message());
    small_ms = TimeRightClicks(**tray, *small_icon, (*small)->pid(), clicks);
    (void)(*small)->Kill();
  }

  const int64_t own_before = static_cast<int64_t>(before.working_set) - static_cast<int64_t>(baseline.working_set);
  const int64_t own_after = static_cast<int64_t>(after.working_set) - static_cast<int64_t>(baseline.working_set);
  const int64_t added = own_after - own_before;
  std::printf("figures: trivial Win32 program working set: %.1f MiB\n", MiB(baseline.working_set));
  std::printf("figures: orvane-ipn.exe working set at idle before the map: %.1f MiB (%.1f MiB beyond the trivial "
              "program; goal: at most 8 MiB)\n",
              MiB(before.working_set), MiB(own_before));
  std::printf("figures: map of %d peers: notification JSON %.1f MiB; daemon restarted with it: handled (stream twice, "
              "UI caught up) in %.0f ms\n",
              peers, MiB(static_cast<uint64_t>(notify.size())), handled_ms);
  std::printf("figures:   from the simulator up with the map (its own start-up excluded) until the UI caught up: "
              "%.0f ms (goal: at most 400 ms)\n", handled_ms - injected_ms);
  std::printf("figures:   of which: the simulator was up with the map after %.0f ms;\n", injected_ms);
  std::printf("figures:   until the second watch began %.0f ms, until the second map was handled "
              "(profiles asked) %.0f ms\n", rewatch_ms, profiles_ms);
  std::printf("figures: working set after the map: %.1f MiB (%.1f MiB beyond the trivial program), peak %.1f MiB\n",
              MiB(after.working_set), MiB(own_after), MiB(after.peak_working_set));
  std::printf("figures: the map added %.1f MiB = %.2fx its JSON size\n", MiB(added),
              static_cast<double>(added) / static_cast<double>(notify.size()));
  std::printf("figures: right click to the menu shown with the map (native menu built): median %.0f ms "
              "(min %.0f, max %.0f, %d runs)\n",
              open_ms[open_ms.size() / 2], open_ms.front(), open_ms.back(), clicks);
  std::printf("figures: the same for the toolkit's small tray program (Wine's floor): median %.0f ms "
              "(min %.0f, max %.0f, %d runs)\n",
              small_ms[small_ms.size() / 2], small_ms.front(), small_ms.back(), clicks);
  std::printf("figures: PrivateUsage (0 under Wine): before %.1f MiB, after %.1f MiB, trivial program %.1f MiB\n",
              MiB(before.private_usage), MiB(after.private_usage), MiB(baseline.private_usage));
  std::fflush(stdout);
  (void)app->Kill();
  (void)(*idle)->Kill();
  return 0;
}
