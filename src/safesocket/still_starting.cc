/*
 * Decides whether a failed connect is worth retrying because the daemon may still be starting. It
 * measures this process's age with the given clock, lets the two time limits decide outright, and
 * reads the process list only in between.
 */
#include <algorithm>
#include <string_view>

#include "base/strings.h"
#include "safesocket/process_source.h"

namespace orvane::safesocket {
namespace {

using namespace std::chrono_literals;

constexpr auto kAlwaysStarting = 2s;
constexpr auto kNeverStartingAfter = 5s;
constexpr std::string_view kDaemonPrefix = "orvaned";

bool IsDaemonName(std::string_view name) {
  // substr clamps to the name's length, so a name shorter than the prefix is compared whole and
  // fails.
  return base::EqualFoldAscii(name.substr(0, kDaemonPrefix.size()), kDaemonPrefix);
}

}  // namespace

bool OrvanedStillStarting(base::Clock& clock, ProcessSource& processes) {
  const base::Duration up = clock.Now().Sub(processes.ProcessStart());
  if (up < kAlwaysStarting) return true;
  if (up > kNeverStartingAfter) return false;
  auto names = processes.ExecutableNames();
  if (!names) return false;
  return std::ranges::any_of(*names, [](const std::string& n) { return IsDaemonName(n); });
}

}  // namespace orvane::safesocket
