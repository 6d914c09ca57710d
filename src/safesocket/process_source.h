// What the still-starting rule needs to know about processes, behind an
// interface so tests can supply it.
#pragma once

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/time.h"

namespace orvane::safesocket {

class ProcessSource {
 public:
  virtual ~ProcessSource() = default;
  // When this process started (wall clock).
  virtual base::Time ProcessStart() = 0;
  // The executable file names ("orvaned.exe") of the running processes.
  [[nodiscard]] virtual base::Result<std::vector<std::string>> ExecutableNames() = 0;
};

// The real process and process list. Thread-safe; lives for the program.
ProcessSource& SystemProcesses();

// True while the daemon may still be starting: always within 2 seconds of
// this process's start, never after 5 seconds, and in between when a process
// whose executable name begins with "orvaned" (any letter case) runs. An
// unreadable process list counts as no such process. Reads time from `clock`.
bool OrvanedStillStarting(base::Clock& clock, ProcessSource& processes);

}  // namespace orvane::safesocket
