// The device finder with a network map of 10,000 peers, in the headless
// build: the application object on the benchmark's thread (its UI thread)
// against the daemon simulator in process; the map is the fixture's
// (tools/netmap-fixture) with every offline peer seen three hours ago, so
// that all 10,000 are listed.
//   BM_FinderFilterKeystroke   the filter alone: a query of 10 characters
//                              typed and deleted again, one character at a
//                              time (20 keystrokes an iteration); counters
//                              give the median, 99th percentile and
//                              maximum per keystroke
//   BM_FinderRowsMake          making the rows of the map, as the background
//                              task does (any thread)
//   BM_FinderWindowKeystroke   the same typed into the window's search box,
//                              each keystroke a task of the UI thread (the
//                              list and status line follow)
//   BM_FinderOpen              opening the window (made once) until it shows
//                              with its rows, and closing it
//   BM_FinderNewMap            the open window following a new map, until
//                              the new rows are shown
// The rows of a map are made on a background task; the time of the last two
// is the wall time to the rows shown, of which the UI thread spends only
// the tasks that start the build and take its rows.
// Every UI task is timed by the toolkit's stall meter; the counter
// longest_ui_task_ms is the longest one of the benchmark.
// Goals: a keystroke's filter at most 2 ms median and 5 ms 99th percentile;
// no UI task longer than one frame (16 ms) opening the window, following a
// new map or typing.
// Figures mean something only from an optimised build without sanitizers:
//   cmake --preset linux -B build/bench -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=
//   ninja -C build/bench device_finder_bench && build/bench/bench/device_finder_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "ipn/notify_stream_decoder.h"
#include "kivo/headless/text_input.h"
#include "kivo/stall_meter.h"
#include "simulator.h"
#include "win/ui/app.h"
#include "win/ui/finder/finder_rows.h"

namespace {

using namespace orvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kScenario = R"({
  "State": 6,
  "Prefs": {"ControlURL": "https://controlplane.orvane.com", "RouteAll": true, "WantRunning": true, "CorpDNS": true,
            "Config": {"LoginName": "admin@example.com"}},
  "Profiles": [{"ID": "p1", "Name": "admin@example.com", "Key": "k1",
                "UserProfile": {"ID": 1, "LoginName": "admin@example.com", "DisplayName": "Admin"}}]
})";
// Ten characters that narrow the list step by step: a word of the fixture's
// names, then the start of another.
constexpr std::string_view kTyped = "delta grov";

int g_peers = 10000;

struct Harness {
  std::filesystem::path dir;
  std::unique_ptr<sim::Simulator> sim;
  std::unique_ptr<ui::app> app;
  ipn::Notify notify;
};

Harness& H() {
  static Harness h;
  return h;
}

void RunPosted(ui::app& a) {
  while (a.mw->HasPosted()) a.mw->DrainPosted();
}

// Runs the UI thread's posts until the finder has the rows it waits for.
void AwaitRows(ui::app& a) {
  for (;;) {
    RunPosted(a);
    if (!a.ui().fr.finder()->Building()) return;
    std::this_thread::sleep_for(50us);
  }
}

bool Setup() {
  Harness& h = H();
  char tmpl[] = "/tmp/orvane-device-finder-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  h.dir = tmpl;
  auto scenario = sim::ParseScenario(kScenario);
  if (!scenario) return false;
  sim::SimulatorOptions opts;
  opts.path = (h.dir / "orvaned.sock").string();
  opts.scenario = std::move(*scenario);
  auto s = sim::Simulator::Start(std::move(opts));
  if (!s) {
    std::fprintf(stderr, "simulator: %s\n", s.error().message().c_str());
    return false;
  }
  h.sim = std::move(*s);
  auto a = ui::newApp(std::string(64, 'a'), [](const base::LogLine&) {}, ui::appDeps{h.sim->path(), nullptr});
  if (!a) {
    std::fprintf(stderr, "newApp: %s\n", a.error().message().c_str());
    return false;
  }
  h.app = std::move(*a);
  h.app->loadPolicies();
  if (base::Error err = h.app->populateTray()) {
    std::fprintf(stderr, "populateTray: %s\n", err.message().c_str());
    return false;
  }
  std::string json = fixture::MakeNotifyJson(g_peers);
  ipn::NotifyStreamDecoder d;
  std::string_view in = json;
  auto n = d.Next(in);
  if (!n || !*n || !(**n).NetMap) {
    std::fprintf(stderr, "decode failed\n");
    return false;
  }
  h.notify = std::move(**n);
  auto nm = std::make_shared<netmap::NetworkMap>(*h.notify.NetMap);
  const base::Time now = h.app->clock().Now();
  for (auto& p : nm->Peers) {
    if (p && !p->IsOnline()) p->LastSeen = now.Add(-3h);
  }
  h.notify.NetMap = nm;
  h.notify.State = ipn::State::Running;
  h.app->notify(h.notify);
  RunPosted(*h.app);
  return true;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void ReportKeystrokes(benchmark::State& state, const std::vector<double>& us, int listed) {
  state.counters["median_us"] = Percentile(us, 0.5);
  state.counters["p99_us"] = Percentile(us, 0.99);
  state.counters["max_us"] = us.empty() ? 0 : *std::max_element(us.begin(), us.end());
  state.counters["listed"] = listed;
}

void ReportStall(benchmark::State& state) {
  const kivo::Stall s = kivo::UiStallMeter().Longest();
  state.counters["longest_ui_task_ms"] = std::chrono::duration<double, std::milli>(s.duration).count();
  state.SetLabel("longest UI task: " + s.task);
}

void BM_FinderFilterKeystroke(benchmark::State& state) {
  ui::DeviceFinderModel model;
  model.SetMap(H().notify.NetMap.get(), H().app->clock().Now());
  std::vector<double> us;
  for (auto _ : state) {
    std::string query;
    auto step = [&] {
      auto t0 = Clock::now();
      model.SetQuery(query);
      benchmark::DoNotOptimize(model.Shown());
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    };
    for (char c : kTyped) {
      query.push_back(c);
      step();
    }
    while (!query.empty()) {
      query.pop_back();
      step();
    }
  }
  ReportKeystrokes(state, us, model.Total());
}
BENCHMARK(BM_FinderFilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinderRowsMake(benchmark::State& state) {
  const base::Time now = H().app->clock().Now();
  int listed = 0;
  for (auto _ : state) {
    auto rows = ui::FinderRows::Make(H().notify.NetMap, now);
    listed = rows->size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["listed"] = listed;
}
BENCHMARK(BM_FinderRowsMake)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinderWindowKeystroke(benchmark::State& state) {
  ui::app& a = *H().app;
  a.mw->Synchronize([&a] { (void)a.ui().fr.finder()->Open(); }, "finder: open");
  AwaitRows(a);
  kivo::UiStallMeter().Reset();
  kivo::NativeEditBox& box = a.ui().fr.finder()->searchBox()->native_edit();
  std::vector<double> us;
  for (auto _ : state) {
    auto key = [&](auto&& press) {
      auto t0 = Clock::now();
      a.mw->Synchronize(press, "finder: keystroke");
      RunPosted(a);
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    };
    for (char c : kTyped) key([&box, c] { kivo::headless::TypeInto(box, std::string(1, c)); });
    for (size_t i = 0; i < kTyped.size(); ++i) key([&box] { kivo::headless::Backspace(box); });
  }
  ReportKeystrokes(state, us, a.ui().fr.finder()->model().Total());
  ReportStall(state);
  a.ui().fr.finder()->Close();
}
BENCHMARK(BM_FinderWindowKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinderOpen(benchmark::State& state) {
  ui::app& a = *H().app;
  int listed = 0;
  kivo::UiStallMeter().Reset();
  for (auto _ : state) {
    a.mw->Synchronize([&a] { (void)a.ui().fr.finder()->Open(); }, "finder: open");
    AwaitRows(a);
    if (!a.ui().fr.finder()->dialog()->Visible()) {
      state.SkipWithError("the finder did not show");
      break;
    }
    state.PauseTiming();
    listed = a.ui().fr.finder()->model().Total();
    a.mw->Synchronize([&a] { a.ui().fr.finder()->Close(); }, "finder: close");
    RunPosted(a);
    state.ResumeTiming();
  }
  state.counters["listed"] = listed;
  ReportStall(state);
}
BENCHMARK(BM_FinderOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinderNewMap(benchmark::State& state) {
  ui::app& a = *H().app;
  a.mw->Synchronize([&a] { (void)a.ui().fr.finder()->Open(); }, "finder: open");
  AwaitRows(a);
  ipn::Notify only_map;
  only_map.NetMap = H().notify.NetMap;
  kivo::UiStallMeter().Reset();
  for (auto _ : state) {
    // What a new map posts: the devices section and the finder follow it.
    a.notify(only_map);
    AwaitRows(a);
  }
  ReportStall(state);
  a.ui().fr.finder()->Close();
}
BENCHMARK(BM_FinderNewMap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--peers" && i + 1 < argc) {
      g_peers = std::atoi(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!Setup()) return 1;
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Harness& h = H();
  h.app->Dispose();
  h.app.reset();
  h.sim->Stop();
  std::error_code ec;
  std::filesystem::remove_all(h.dir, ec);
  return 0;
}
