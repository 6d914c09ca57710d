// Handling one notification that carries a network map of 10,000 peers (the
// netmap-fixture notification, ~13 MB as JSON), from the decoded record to
// every UI post done, in the headless build: the application object on the
// benchmark's thread (its UI thread) with its tray and whole menu, and the
// daemon simulator in process for the profile refresh each notification makes.
//   BM_NotifyFirstOfWatch  the first notification of a watch (the state was
//                          reset by Start, the preferences are new): tool
//                          tip, icon, menus with the devices and exit-node
//                          sections, map menus, profile refresh
//   BM_NotifyNewMapOnly    a later notification whose map changed and
//                          nothing else: map menus, profile refresh
//   BM_ReadMapOnly         the map's reading alone, for the chosen exit node
//                          none (no goal of its own: it shows how much of
//                          BM_NotifyNewMapOnly the walk over the map is)
// One iteration = notify() on the record, then every posted UI function run;
// iterations alternate between two map objects with the same content. Both
// the map's reading (on the notifying task in the program, here on the
// benchmark's thread) and the UI thread's part are timed: a walk over 10,000
// peers that are mostly not in the processor's caches is most of it.
// Goals: BM_NotifyNewMapOnly <= 2 ms, BM_NotifyFirstOfWatch <= 8 ms.
//   notify_ui_bench [--peers N] [benchmark flags]
// Figures mean something only from an optimised build without sanitizers:
//   cmake --preset linux -B build/bench -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=
//   ninja -C build/bench notify_ui_bench && build/bench/bench/notify_ui_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fixture.h"
#include "ipn/notify_stream_decoder.h"
#include "simulator.h"
#include "win/ui/app.h"
#include "win/ui/menus/map_reading.h"

namespace {

using namespace orvane;

constexpr std::string_view kScenario = R"({
  "State": 6,
  "Prefs": {"ControlURL": "https://controlplane.orvane.com", "RouteAll": true, "WantRunning": true, "CorpDNS": true,
            "Config": {"LoginName": "admin@example.com"}},
  "Profiles": [{"ID": "p1", "Name": "admin@example.com", "Key": "k1",
                "UserProfile": {"ID": 1, "LoginName": "admin@example.com", "DisplayName": "Admin"}}]
})";

struct Harness {
  std::filesystem::path dir;
  std::unique_ptr<sim::Simulator> sim;
  std::unique_ptr<ui::app> app;
  ipn::Notify notify;
  // The same map in another object: every notification brings a new map,
  // and the program recognises the same object read again.
  ipn::Notify other;
  size_t json_bytes = 0;
};

Harness& H() {
  static Harness h;
  return h;
}

int g_peers = 10000;

bool Setup() {
  Harness& h = H();
  char tmpl[] = "/tmp/orvane-notify-ui-bench-XXXXXX";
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
  h.json_bytes = json.size();
  ipn::NotifyStreamDecoder d;
  std::string_view in = json;
  auto n = d.Next(in);
  if (!n || !*n) {
    std::fprintf(stderr, "decode failed\n");
    return false;
  }
  h.notify = std::move(**n);
  h.other = h.notify;
  if (h.notify.NetMap) h.other.NetMap = std::make_shared<netmap::NetworkMap>(*h.notify.NetMap);
  return true;
}

void RunPosted(ui::app& a) {
  while (a.mw->HasPosted()) a.mw->DrainPosted();
}

// What Start does at every connection, and a first notification finds: no
// state and no private copy of the preferences.
void ResetAsNewWatch(ui::app& a) {
  auto g = a.mu.Lock();
  g->lastCached.state = ipn::State::NoState;
  a.lastPrefs.Lock(g)->reset();
}

void Report(benchmark::State& state) {
  state.counters["peers"] = static_cast<double>(H().notify.NetMap ? H().notify.NetMap->Peers.size() : 0);
  state.counters["json_bytes"] = static_cast<double>(H().json_bytes);
}

void BM_NotifyFirstOfWatch(benchmark::State& state) {
  ui::app& a = *H().app;
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    ResetAsNewWatch(a);
    flip = !flip;
    state.ResumeTiming();
    a.notify(flip ? H().other : H().notify);
    RunPosted(a);
  }
  Report(state);
}
BENCHMARK(BM_NotifyFirstOfWatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NotifyNewMapOnly(benchmark::State& state) {
  ui::app& a = *H().app;
  ipn::Notify only_map, other_map;
  only_map.NetMap = H().notify.NetMap;
  other_map.NetMap = H().other.NetMap;
  a.notify(H().notify);  // state and preferences known from here on
  RunPosted(a);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    a.notify(flip ? other_map : only_map);
    RunPosted(a);
  }
  Report(state);
}
BENCHMARK(BM_NotifyNewMapOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The map's reading alone (what the notifying task does before it posts),
// alternating between the two map objects as above: the walk over cold
// memory that most of BM_NotifyNewMapOnly is.
void BM_ReadMapOnly(benchmark::State& state) {
  ui::app& a = *H().app;
  const base::Time now = a.clock().Now();
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(ui::ReadMap((flip ? H().other : H().notify).NetMap.get(), now, ""));
  }
  Report(state);
}
BENCHMARK(BM_ReadMapOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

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
