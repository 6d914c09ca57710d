/*
 * Table test of OrvanedStillStarting, which takes a clock and a process source. Each case sets the
 * uptime and the process list. The result is true at one second with no daemon, and between 2 and
 * 5 s only when a name equals orvaned, with or without .exe and in any case. A failed listing or
 * an uptime past 5 s gives false.
 */
#include <gtest/gtest.h>

#include "base/fake_clock.h"
#include "safesocket/process_source.h"

namespace orvane::safesocket {
namespace {

using namespace std::chrono_literals;

class ScriptedProcesses : public ProcessSource {
 public:
  base::Time start;
  // Defaults to an empty list rather than an error.
  base::Result<std::vector<std::string>> names = std::vector<std::string>{};
  base::Time ProcessStart() override { return start; }
  base::Result<std::vector<std::string>> ExecutableNames() override { return names; }
};

TEST(OrvanedStillStarting, FollowsUptimeAndDaemonProcess) {
  struct Case {
    const char* name;
    base::Duration uptime;
    base::Result<std::vector<std::string>> processes;
    bool want;
  };
  const std::vector<std::string> with_daemon = {"explorer.exe", "OrvaneD.exe"};
  const std::vector<std::string> without = {"explorer.exe", "orvane.exe", "orvane-ipn.exe"};
  const Case cases[] = {
      {"first second, no daemon", 1s, without, true},
      {"between 2 and 5 s, daemon runs (any case)", 3s, with_daemon, true},
      {"between 2 and 5 s, only shorter names", 3s, without, false},
      {"between 2 and 5 s, name exactly orvaned", 3s, std::vector<std::string>{"orvaned"}, true},
      {"between 2 and 5 s, unreadable list", 3s, base::Fail(base::Error("denied")), false},
      {"after 5 s, daemon runs", 6s, with_daemon, false},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh clock, so the uptime is exactly c.uptime.
    base::FakeClock clock;
    ScriptedProcesses procs;
    procs.start = clock.Now().Add(-c.uptime);
    procs.names = c.processes;
    EXPECT_EQ(OrvanedStillStarting(clock, procs), c.want) << c.name;
  }
}

}  // namespace
}  // namespace orvane::safesocket
