// Running the simulator as a Windows service, so that an installer test can
// install it as orvaned.exe and have the Service Control Manager start and
// stop it like the daemon. As a service it:
//   - reports running once the simulator listens, and stops on the stop and
//     shutdown controls;
//   - accepts the private control code 128 (the request to remove the tunnel
//     driver), logging "control 128: tunnel driver removal requested";
//   - writes its log to "<program without .exe>.log" beside the program
//     (LogFile);
//   - reads "<program without .exe>.scenario.json" beside the program when
//     present, since a service is started without arguments.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace orvane::sim {

// Runs the simulator until stop_wait returns; gives the exit code.
using simulatorRun = std::function<int(void (*stop_wait)())>;

// When the Service Control Manager started this process: runs `run` as the
// service and gives its exit code once the service has stopped. Otherwise
// (always on POSIX) gives nothing at once.
std::optional<int> RunAsServiceIfStarted(const simulatorRun& run);

// The scenario file beside the program when it exists, else empty.
std::string ServiceScenarioPath();

// Where the simulator's log lines go: the log file as a service, else
// standard error.
std::FILE* LogFile();

}  // namespace orvane::sim
