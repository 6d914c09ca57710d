#include <algorithm>
#include <cctype>
#include <string_view>

#include "safesocket/process_source.h"

namespace orvane::safesocket {
namespace {

using namespace std::chrono_literals;

constexpr auto kAlwaysStarting = 2s;
constexpr auto kNeverStartingAfter = 5s;
constexpr std::string_view kDaemonPrefix = "orvaned";

bool IsDaemonName(std::string_view name) {
  if (name.size() < kDaemonPrefix.size()) return false;
  return std::equal(kDaemonPrefix.begin(), kDaemonPrefix.end(), name.begin(), [](char want, char got) {
    return want == std::tolower(static_cast<unsigned char>(got));
  });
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
