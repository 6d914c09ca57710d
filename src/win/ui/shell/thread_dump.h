// A text that tells what every thread of the process is doing, for the stall
// report. Cut at `limit` bytes. Any thread.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace orvane::ui {

std::string dumpAllThreads(size_t limit);

// The calling thread's last Windows error (empty off Windows).
base::Error lastWindowsError();

}  // namespace orvane::ui
