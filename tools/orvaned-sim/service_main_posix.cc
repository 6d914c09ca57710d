/*
 * The POSIX build never runs as a service and logs to standard error.
 */
#include "service_main.h"

namespace orvane::sim {

std::optional<int> RunAsServiceIfStarted(const simulatorRun&) { return std::nullopt; }

std::string ServiceScenarioPath() { return ""; }

std::FILE* LogFile() { return stderr; }

}  // namespace orvane::sim
