// A scripted run of the headless program on a 10,000-peer network, timed by
// the toolkit's stall meter: every posted task and dispatched message of the
// UI thread is one sample. The run:
//   start (tray and menu made, the watch connected to the daemon simulator
//   in process), the first map (the netmap-fixture notification, ~13 MB),
//   20 changed maps (every 10th device renamed, a different tenth each time),
//   50 menu openings, each choosing a device of another owner (its address
//   is copied), and 10 exit-node picks through the menu (each reaches the
//   simulator, whose answer comes back as a notification).
// The script waits for the UI thread to show each map before the next step
// (it opens one owner's submenu to look, in a script task that is not
// counted), so the samples are the UI's work, not a queue.
// Prints the number of tasks, the longest with its name, the 99th percentile
// and the longest per task name (top 8); --trace also lists, in order, every
// task of kTraceOver or longer. Goal: longest <= 16 ms (one frame) on
// every run, also on a loaded machine: the map's reading runs on the watch
// task, the UI thread's "map refresh" only applies it (one step per owner;
// an owner's devices are made when its submenu opens).
//   ui_replay_bench [--peers N] [--maps N] [--openings N] [--picks N] [--trace]
// Figures mean something only from an optimised build without sanitizers:
//   cmake --preset linux -B build/rel -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=
//   ninja -C build/rel ui_replay_bench && build/rel/bench/ui_replay_bench
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "fixture.h"
#include "kivo/headless/control_server.h"
#include "kivo/stall_meter.h"
#include "simulator.h"
#include "win/ui/app.h"

namespace {

using namespace orvane;
using namespace std::chrono_literals;

constexpr std::string_view kScenario = R"({
  "State": 6,
  "Prefs": {"ControlURL": "https://controlplane.orvane.com", "RouteAll": true, "WantRunning": true, "CorpDNS": true,
            "Config": {"LoginName": "user0@example.com"}},
  "Profiles": [{"ID": "p1", "Name": "user0@example.com", "Key": "k1",
                "UserProfile": {"ID": 1000, "LoginName": "user0@example.com", "DisplayName": "User 0 alpha"}}]
})";

constexpr auto kTraceOver = std::chrono::microseconds(500);

struct Sample {
  std::string task;
  std::chrono::nanoseconds duration;
};

// The fixture's notification with every 10th device (from `variant` on)
// renamed: "-r<variant>" after its name.
std::string Renamed(const std::string& json, int variant) {
  static constexpr std::string_view kKey = R"("ComputedName":")";
  std::string out;
  out.reserve(json.size() + json.size() / 200);
  size_t at = 0;
  int seen = 0;
  for (;;) {
    size_t key = json.find(kKey, at);
    if (key == std::string::npos) break;
    size_t end = json.find('"', key + kKey.size());
    out.append(json, at, end - at);
    if (seen++ % 10 == variant % 10) out += "-r" + std::to_string(variant);
    at = end;
  }
  out.append(json, at, std::string::npos);
  return out;
}

// Runs `fn` on the UI thread and gives its result.
template <typename F>
auto OnUi(ui::app& a, F fn) -> decltype(fn()) {
  std::promise<decltype(fn())> done;
  auto result = done.get_future();
  a.mainWindow()->Synchronize([&] { done.set_value(fn()); }, "replay: script");
  return result.get();
}

// Waits until the UI thread's devices section shows `name` for node `id`,
// opening its owner's submenu to look (its devices are made then).
bool AwaitDeviceName(ui::app& a, netmap::NodeID id, const std::string& name, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    bool shown = OnUi(a, [&] {
      ui::deviceMenu& dm = a.ui().dm;
      auto nm = a.NetMap();
      if (!nm) return false;
      for (const auto& p : nm->Peers) {
        if (!p || p->ID != id) continue;
        auto owner = dm.users.find(p->User);
        if (owner == dm.users.end()) return false;
        owner->second->menu->Menu()->PrepareToShow();
        break;
      }
      auto it = dm.devices().find(id);
      return it != dm.devices().end() && it->second->text == name;
    });
    if (shown) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

bool Command(const std::string& line) {
  std::string reply = kivo::headless::ExecuteCommand(line);
  if (reply.find("\"ok\":true") == std::string::npos) {
    std::fprintf(stderr, "command %s: %s\n", line.c_str(), reply.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int peers = 10000, maps = 20, openings = 50, picks = 10;
  bool trace = false;
  for (int i = 1; i < argc; i += 2) {
    std::string_view arg = argv[i];
    if (arg == "--trace") {
      trace = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) break;
    int v = std::atoi(argv[i + 1]);
    if (arg == "--peers") peers = v;
    if (arg == "--maps") maps = v;
    if (arg == "--openings") openings = v;
    if (arg == "--picks") picks = v;
  }
  char tmpl[] = "/tmp/orvane-replay-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::path dir = tmpl;
  auto scenario = sim::ParseScenario(kScenario);
  if (!scenario) return 1;
  sim::SimulatorOptions opts;
  opts.path = (dir / "orvaned.sock").string();
  opts.scenario = std::move(*scenario);
  auto started = sim::Simulator::Start(std::move(opts));
  if (!started) {
    std::fprintf(stderr, "simulator: %s\n", started.error().message().c_str());
    return 1;
  }
  std::unique_ptr<sim::Simulator> simulator = std::move(*started);

  std::mutex samples_mu;
  std::vector<Sample> samples;
  kivo::UiStallMeter().SetObserver([&](std::string_view task, std::chrono::nanoseconds d) {
    std::lock_guard lock(samples_mu);
    samples.push_back(Sample{std::string(task), d});
  });

  const auto start = std::chrono::steady_clock::now();
  auto made = ui::newApp(std::string(64, 'a'), [](const base::LogLine&) {}, ui::appDeps{simulator->path(), nullptr});
  if (!made) {
    std::fprintf(stderr, "newApp: %s\n", made.error().message().c_str());
    return 1;
  }
  std::unique_ptr<ui::app> a = std::move(*made);
  a->loadPolicies();
  if (base::Error err = a->populateTray()) {
    std::fprintf(stderr, "populateTray: %s\n", err.message().c_str());
    return 1;
  }
  a->mainWindow()->Synchronize([app = a.get()] { app->uiUpdateIcon(); }, "replay: first icon");
  // The watch loop never returns; the process ends under it, as the program's does.
  std::thread([app = a.get()] { app->watchBackendLoop(); }).detach();

  const std::string first = fixture::MakeNotifyJson(peers);
  std::atomic<bool> script_ok{true};
  std::jthread script([&] {
    auto fail = [&](const char* what) {
      std::fprintf(stderr, "replay: %s\n", what);
      script_ok = false;
      a->mainWindow()->Synchronize([] { kivo::Exit(1); });
    };
    // The stream's first record says Running; the program then opens its
    // second watch (with traffic counters): two watch connections.
    auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), 30s);
    while (!ctx.Done() && a->State() != ipn::State::Running) std::this_thread::sleep_for(5ms);
    (void)simulator->AwaitOpenConnections(2, ctx);
    cancel();
    if (a->State() != ipn::State::Running) return fail("the watch did not connect");
    // Node 11, whose name is the 11th "ComputedName" (after the self
    // node's): its name tells which map the menu shows.
    const netmap::NodeID probe{11};
    auto probe_name = [&](int variant) {
      std::string json = variant ? Renamed(first, variant) : first;
      size_t key = 0;
      for (int i = 0; i <= 10; ++i) key = json.find(R"("ComputedName":")", key + 1);
      size_t from = key + std::string_view(R"("ComputedName":")").size();
      return std::pair{json, json.substr(from, json.find('"', from) - from)};
    };
    // A record written while the program switches watches may be lost: sent
    // again until it shows.
    auto show = [&](const std::string& json, const std::string& name) {
      for (int attempt = 0; attempt < 12; ++attempt) {
        simulator->daemon().InjectRaw(json);
        if (AwaitDeviceName(*a, probe, name, 5s)) return true;
      }
      return false;
    };
    {
      auto [json, name] = probe_name(0);
      if (!show(json, name)) return fail("the first map never reached the menu");
    }
    const auto first_shown = std::chrono::steady_clock::now();

    // Where the rows are, read on the UI thread once.
    auto [devices_row, exit_row] = OnUi(*a, [&] {
      auto& root = a->getNI()->ContextMenu().Actions();
      return std::pair{root.Index(a->ui().dm.menu->Action()), root.Index(a->ui().rm.menu->Action())};
    });
    // The owner rows, counted after one opening has filled them.
    if (!Command("open-menu 10 10") || !Command("close-menu")) return fail("open-menu");
    const int owner_rows = OnUi(*a, [&] { return static_cast<int>(a->ui().dm.menu->items().size()) - 1; });
    if (owner_rows < 3) return fail("the map lists no owners");
    int opened = 0, picked = 0;
    for (int m = 1; m <= maps; ++m) {
      auto [json, name] = probe_name(m);
      if (!show(json, name)) return fail("a changed map never reached the menu");
      // Openings and picks spread over the maps.
      for (; opened < openings * m / maps; ++opened) {
        if (!Command("open-menu 10 10")) return fail("open-menu");
        int row = 2 + (opened * 37) % (owner_rows - 1);  // an owner row (after "My Devices" and its separator)
        if (!Command("choose #" + std::to_string(devices_row) + "/#" + std::to_string(row) + "/#0")) {
          return fail("choose a device");
        }
      }
      for (; picked < picks * m / maps; ++picked) {
        int entry = OnUi(*a, [&] {
          auto& list = a->ui().rm.menu->Menu()->Actions();
          return list.Index(a->ui().rm.noneItem->Action()) + 1 + (picked * 13) % 50;
        });
        if (!Command("open-menu 10 10")) return fail("open-menu");
        if (!Command("choose #" + std::to_string(exit_row) + "/#" + std::to_string(entry))) {
          return fail("choose an exit node");
        }
      }
    }
    const auto end = std::chrono::steady_clock::now();
    std::printf("replay: %d peers, first map shown %.0f ms after start, %d changed maps, %d openings, %d exit-node "
                "picks in %.0f ms\n",
                peers, std::chrono::duration<double, std::milli>(first_shown - start).count(), maps, opened, picked,
                std::chrono::duration<double, std::milli>(end - first_shown).count());
    a->mainWindow()->Synchronize([] { kivo::Exit(0); });
  });
  int rc = a->mainWindow()->Run();
  script.join();
  kivo::UiStallMeter().SetObserver(nullptr);
  if (rc != 0 || !script_ok) return 1;

  std::vector<Sample> all;
  {
    std::lock_guard lock(samples_mu);
    all = samples;
  }
  std::erase_if(all, [](const Sample& s) { return s.task == "replay: script"; });
  if (trace) {
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].duration < kTraceOver) continue;
      std::printf("  task %zu: %s %.2f ms\n", i, all[i].task.c_str(),
                  std::chrono::duration<double, std::milli>(all[i].duration).count());
    }
  }
  std::vector<std::chrono::nanoseconds> durations;
  std::map<std::string, std::pair<int, std::chrono::nanoseconds>> by_task;  // count, longest
  for (const Sample& s : all) {
    durations.push_back(s.duration);
    auto& [count, longest] = by_task[s.task];
    ++count;
    longest = std::max(longest, s.duration);
  }
  if (durations.empty()) return 1;
  std::sort(durations.begin(), durations.end());
  auto ms = [](std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const auto p99 = durations[std::min(durations.size() - 1, durations.size() * 99 / 100)];
  auto worst = std::max_element(all.begin(), all.end(),
                                [](const Sample& x, const Sample& y) { return x.duration < y.duration; });
  std::printf("replay: %zu UI tasks; longest %.2f ms (%s); p99 %.2f ms; goal: longest <= 16 ms\n", all.size(),
              ms(worst->duration), worst->task.c_str(), ms(p99));
  std::vector<std::pair<std::string, std::pair<int, std::chrono::nanoseconds>>> tasks(by_task.begin(), by_task.end());
  std::sort(tasks.begin(), tasks.end(), [](const auto& x, const auto& y) { return x.second.second > y.second.second; });
  for (size_t i = 0; i < tasks.size() && i < 8; ++i) {
    std::printf("  %-32s %5d tasks, longest %8.2f ms\n", tasks[i].first.c_str(), tasks[i].second.first,
                ms(tasks[i].second.second));
  }
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::_Exit(0);  // the watch loop and the simulator's streams end with the process
}
