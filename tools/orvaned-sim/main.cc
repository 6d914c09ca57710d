// orvaned-sim: a stand-in for the Orvane daemon's local API, for tests and
// demos. See README.md.
//
//   orvaned-sim [--scenario FILE] [--socket PATH] [--control PATH]
//
// main parses the command line and hands over to RunSimulator, so a service
// entry point can call RunSimulator with its own stop signal.

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/format.h"
#include "service_main.h"
#include "simulator.h"
#include "stop_signal.h"

namespace orvane::sim {
namespace {

struct Args {
  std::string scenario;
  std::string socket;
  std::string control;
};

constexpr std::string_view kUsage = "usage: orvaned-sim [--scenario FILE] [--socket PATH] [--control PATH]\n";

base::Result<Args> ParseArgs(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string& out) -> base::Error {
      if (i + 1 >= argc) return base::Errorf("%s needs a value", arg);
      out = argv[++i];
      return {};
    };
    base::Error err;
    if (arg == "--scenario") {
      err = value(a.scenario);
    } else if (arg == "--socket") {
      err = value(a.socket);
    } else if (arg == "--control") {
      err = value(a.control);
    } else {
      err = base::Errorf("unknown argument %q", arg);
    }
    if (err) return base::Fail(err);
  }
  return a;
}

base::Logf StderrLogf() {
  auto mu = std::make_shared<std::mutex>();
  return [mu](const base::LogLine& line) {
    std::lock_guard lock(*mu);
    std::fprintf(LogFile(), "orvaned-sim: %.*s\n", static_cast<int>(line.text.size()), line.text.data());
    std::fflush(LogFile());
  };
}

// Runs until stop_wait returns. Returns the process exit code.
int RunSimulator(const Args& args, void (*stop_wait)()) {
  base::Logf logf = StderrLogf();
  Scenario scenario;
  if (!args.scenario.empty()) {
    auto loaded = LoadScenario(args.scenario);
    if (!loaded) {
      base::Log(logf, "%v", loaded.error());
      return 2;
    }
    scenario = std::move(*loaded);
  }
  SimulatorOptions opts{args.socket, args.control, std::move(scenario), nullptr, logf};
  auto sim = Simulator::Start(std::move(opts));
  if (!sim) {
    base::Log(logf, "%v", sim.error());
    return 1;
  }
  stop_wait();
  base::Log(logf, "stopping");
  (*sim)->Stop();
  return 0;
}

}  // namespace
}  // namespace orvane::sim

int main(int argc, char** argv) {
  using namespace orvane::sim;
  auto args = ParseArgs(argc, argv);
  if (!args) {
    std::fprintf(stderr, "orvaned-sim: %s\n%.*s", args.error().message().c_str(), static_cast<int>(kUsage.size()),
                 kUsage.data());
    return 2;
  }
  // Started by the Service Control Manager (installed as orvaned.exe): a
  // scenario file beside the program stands in for the arguments a service
  // is started without.
  if (std::optional<int> code = RunAsServiceIfStarted([&](void (*stop_wait)()) {
        Args service_args = *args;
        if (service_args.scenario.empty()) service_args.scenario = ServiceScenarioPath();
        return RunSimulator(service_args, stop_wait);
      })) {
    return *code;
  }
  PrepareStopSignal();
  return RunSimulator(*args, WaitForStopSignal);
}
