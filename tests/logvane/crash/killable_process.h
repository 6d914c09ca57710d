// A child process the crash test can kill without warning, as a crash or a
// power cut would end it: SIGKILL on POSIX, TerminateProcess on Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvane::logvane {

class KillableProcess {
 public:
  // Starts `program` with `args` (not including the program itself).
  [[nodiscard]] static base::Result<std::unique_ptr<KillableProcess>> Start(const std::string& program,
                                                                            const std::vector<std::string>& args);
  // Kills the process if it still runs and waits until it is gone.
  ~KillableProcess();
  KillableProcess(const KillableProcess&) = delete;
  KillableProcess& operator=(const KillableProcess&) = delete;

  // Ends the process at once and waits until it is gone; idempotent.
  void Kill();

 private:
  explicit KillableProcess(intptr_t native) : native_(native) {}
  intptr_t native_;  // pid on POSIX, process HANDLE on Windows
  bool gone_ = false;
};

}  // namespace orvane::logvane
