// Rebuilding the devices section ("Network devices") for a network map of
// 10,000 peers owned by 500 users, in the headless build: the application
// object on the benchmark's thread (its UI thread) with its tray and menu,
// against the daemon simulator in process. The map is made in code: users
// 1..500 with a profile each (user 1 is the logged-in one), one IPv4 address
// per peer except every 50th (none), every 10th peer offline but seen an
// hour ago (listed) and every 40th offline and not seen for a week (left
// out).
//   BM_DevicesRebuild           UpdateMaps on the map, then UpdateUI for the
//                               account: what a new map and the next menu
//                               opening cost together, entries already made
//   BM_DevicesRebuildChanged    the same, alternating between two maps that
//                               differ in every name and address
//   BM_DevicesRebuildChangedUIPart  the same, the map read beforehand (as the
//                               program reads it on the task that received
//                               it): what is left for the UI thread
//   BM_DevicesUpdateUIOnly      UpdateUI alone (the menu opens, same map)
//   BM_DevicesFirstBuild        a fresh section on the map: every user
//                               submenu made, then UpdateUI (an owner's
//                               devices and their entries are made when its
//                               submenu opens)
//   BM_DevicesOpenOwner         a map that renames every device, UpdateUI,
//                               then one owner's submenu opens (its ~20
//                               devices and entries refreshed and re-sorted)
//   BM_DevicesOpenEveryOwner    the same, then every owner's submenu opens:
//                               the worst case, all 10,000 devices and
//                               entries (no goal: no person opens them all
//                               in one frame)
// Goals (one frame is 16 ms): FirstBuild and RebuildChanged <= 16 ms,
// Rebuild <= 8 ms, UpdateUIOnly <= 2 ms. The first three read the map on the
// benchmark's thread as well: in the program that part is off the UI thread.
//   devices_menu_bench [--peers N] [--owners N] [benchmark flags]
// Figures mean something only from an optimised build without sanitizers:
//   cmake --preset linux -B build/bench -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=
//   ninja -C build/bench devices_menu_bench && build/bench/bench/devices_menu_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simulator.h"
#include "types/netip/prefix.h"
#include "types/netmap/network_map.h"
#include "win/ui/app.h"
#include "win/ui/menus/device_reading.h"

namespace {

using namespace orvane;
using namespace std::chrono_literals;

constexpr std::string_view kScenario = R"({
  "State": 6,
  "Prefs": {"ControlURL": "https://controlplane.orvane.com", "RouteAll": true, "WantRunning": true, "CorpDNS": true,
            "Config": {"LoginName": "user1@example.com"}},
  "Profiles": [{"ID": "p1", "Name": "user1@example.com", "Key": "k1",
                "UserProfile": {"ID": 1, "LoginName": "user1@example.com", "DisplayName": "User 1"}}]
})";
constexpr std::string_view kLogin = "user1@example.com";

int g_peers = 10000;
int g_owners = 500;

struct Harness {
  std::filesystem::path dir;
  std::unique_ptr<sim::Simulator> sim;
  std::unique_ptr<ui::app> app;
  std::shared_ptr<netmap::NetworkMap> map;
  std::shared_ptr<netmap::NetworkMap> same;     // a copy of `map`: a new map with the same devices
  std::shared_ptr<netmap::NetworkMap> renamed;  // same peers, other names and addresses
};

Harness& H() {
  static Harness h;
  return h;
}

// `variant` changes every peer's names and address (same IDs and owners).
std::shared_ptr<netmap::NetworkMap> MakeMap(int peers, int owners, base::Time now, int variant) {
  auto nm = std::make_shared<netmap::NetworkMap>();
  nm->Addresses.push_back(*netip::ParsePrefix("100.64.0.1/32"));
  nm->User = netmap::UserID{1};
  for (int u = 1; u <= owners; ++u) {
    std::string login = "user" + std::to_string(u) + "@example.com";
    nm->UserProfiles[netmap::UserID{u}] =
        netmap::UserProfile{netmap::UserID{u}, login, "User " + std::to_string(u), ""};
  }
  nm->Peers.reserve(peers);
  for (int i = 0; i < peers; ++i) {
    netmap::Node n;
    n.ID = netmap::NodeID{i + 2};
    std::string name = (variant ? "host-b-" : "host-") + std::to_string(i);
    n.StableID = "n";
    n.StableID += std::to_string(i);
    n.User = netmap::UserID{1 + (i * 7919) % owners};  // owners interleaved through the list
    n.ComputedName = name;
    n.ComputedNameWithHost = name + " (" + name + ".local)";
    n.Hostinfo.Hostname = name + ".local";
    if (i % 50 != 0) {
      const int host = i + 2 + variant;
      n.Addresses.push_back(*netip::ParsePrefix("100.64." + std::to_string((host >> 8) & 0xff) + "." +
                                                std::to_string(host & 0xff) + "/32"));
    }
    if (i % 40 == 0) {
      n.Online = false;
      n.LastSeen = now.Add(-7 * 24h);
    } else if (i % 10 == 0) {
      n.Online = false;
      n.LastSeen = now.Add(-1h);
    } else {
      n.Online = true;
    }
    nm->Peers.emplace_back(std::move(n));
  }
  return nm;
}

bool Setup() {
  Harness& h = H();
  char tmpl[] = "/tmp/orvane-devices-menu-bench-XXXXXX";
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
  const base::Time now = h.app->clock().Now();
  h.map = MakeMap(g_peers, g_owners, now, 0);
  h.same = std::make_shared<netmap::NetworkMap>(*h.map);
  h.renamed = MakeMap(g_peers, g_owners, now, 1);
  return true;
}

// What the section lists, to check the benchmark measures a full section.
void Report(benchmark::State& state, const ui::deviceMenu& dm) {
  size_t listed = 0, users = 0;
  for (const auto& [id, u] : dm.users) {
    if (u->active) ++users;
    listed += u->listedCount;
  }
  state.counters["peers"] = static_cast<double>(H().map->Peers.size());
  state.counters["owners_listed"] = static_cast<double>(users);
  state.counters["devices_listed"] = static_cast<double>(listed);
  state.counters["rows"] = static_cast<double>(dm.menu->items().size());
}

void BM_DevicesRebuild(benchmark::State& state) {
  ui::app& a = *H().app;
  const base::Time now = a.clock().Now();
  a.ui().dm.UpdateMaps(H().map.get(), now);  // entries made once, before timing
  a.ui().dm.UpdateUI(kLogin);
  bool flip = false;
  for (auto _ : state) {
    // A new map object each time, as each notification brings (the same
    // object again is recognised and costs nothing).
    flip = !flip;
    a.ui().dm.UpdateMaps((flip ? H().same : H().map).get(), now);
    benchmark::DoNotOptimize(a.ui().dm.UpdateUI(kLogin));
  }
  Report(state, a.ui().dm);
}
BENCHMARK(BM_DevicesRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DevicesRebuildChanged(benchmark::State& state) {
  ui::app& a = *H().app;
  const base::Time now = a.clock().Now();
  a.ui().dm.UpdateMaps(H().map.get(), now);
  a.ui().dm.UpdateUI(kLogin);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    a.ui().dm.UpdateMaps((flip ? H().renamed : H().map).get(), now);
    benchmark::DoNotOptimize(a.ui().dm.UpdateUI(kLogin));
  }
  Report(state, a.ui().dm);
}
BENCHMARK(BM_DevicesRebuildChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DevicesRebuildChangedUIPart(benchmark::State& state) {
  ui::app& a = *H().app;
  const base::Time now = a.clock().Now();
  a.ui().dm.UpdateMaps(H().map.get(), now);
  a.ui().dm.UpdateUI(kLogin);
  const auto readRenamed = std::make_shared<const ui::DeviceReading>(ui::ReadDevices(H().renamed.get(), now));
  const auto readMap = std::make_shared<const ui::DeviceReading>(ui::ReadDevices(H().map.get(), now));
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    a.ui().dm.TakeReading(flip ? readRenamed : readMap);
    a.ui().dm.UpdateMaps((flip ? H().renamed : H().map).get(), now);
    benchmark::DoNotOptimize(a.ui().dm.UpdateUI(kLogin));
  }
  Report(state, a.ui().dm);
}
BENCHMARK(BM_DevicesRebuildChangedUIPart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DevicesUpdateUIOnly(benchmark::State& state) {
  ui::app& a = *H().app;
  a.ui().dm.UpdateMaps(H().map.get(), a.clock().Now());
  for (auto _ : state) benchmark::DoNotOptimize(a.ui().dm.UpdateUI(kLogin));
  Report(state, a.ui().dm);
}
BENCHMARK(BM_DevicesUpdateUIOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new section each iteration (made and disposed of outside the timing), so
// every entry is created: the first map after start.
void BM_DevicesFirstBuild(benchmark::State& state) {
  ui::app& a = *H().app;
  const base::Time now = a.clock().Now();
  ui::menuItemPtr row = a.ui().dm.menu;
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = a.newDeviceMenu(row, nullptr);
    if (!fresh) {
      state.SkipWithError(fresh.error().message().c_str());
      break;
    }
    ui::deviceMenu dm = std::move(*fresh);
    state.ResumeTiming();
    dm.UpdateMaps(H().map.get(), now);
    benchmark::DoNotOptimize(dm.UpdateUI(kLogin));
    state.PauseTiming();
    Report(state, dm);
    (void)row->ClearChildren();
    dm.Dispose();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DevicesFirstBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpenOwners(ui::deviceMenu& dm, int count) {
  int opened = 0;
  for (const auto& r : dm.listing(kLogin)) {
    if (opened++ == count) break;
    r.owner->menu->Menu()->PrepareToShow();
  }
}

void BM_DevicesOpenOwner(benchmark::State& state) {
  ui::app& a = *H().app;
  const base::Time now = a.clock().Now();
  a.ui().dm.UpdateMaps(H().map.get(), now);
  a.ui().dm.UpdateUI(kLogin);
  OpenOwners(a.ui().dm, g_owners);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    a.ui().dm.UpdateMaps((flip ? H().renamed : H().map).get(), now);
    a.ui().dm.UpdateUI(kLogin);
    OpenOwners(a.ui().dm, static_cast<int>(state.range(0)));
  }
  Report(state, a.ui().dm);
}
BENCHMARK(BM_DevicesOpenOwner)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DevicesOpenEveryOwner(benchmark::State& state) {
  ui::app& a = *H().app;
  const base::Time now = a.clock().Now();
  a.ui().dm.UpdateMaps(H().map.get(), now);
  a.ui().dm.UpdateUI(kLogin);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    a.ui().dm.UpdateMaps((flip ? H().renamed : H().map).get(), now);
    a.ui().dm.UpdateUI(kLogin);
    OpenOwners(a.ui().dm, g_owners);
  }
  Report(state, a.ui().dm);
}
BENCHMARK(BM_DevicesOpenEveryOwner)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--peers" && i + 1 < argc) {
      g_peers = std::atoi(argv[++i]);
    } else if (arg == "--owners" && i + 1 < argc) {
      g_owners = std::atoi(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (g_owners < 1) g_owners = 1;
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
