// The console logger the uploader echoes through: one line per write on
// standard error, with no prefix; with time stamps each line starts with the
// local date, time and microseconds ("2009/01/23 01:23:23.123123 ").
#pragma once

#include <memory>

#include "base/clock.h"
#include "logvane/io.h"

namespace orvane::logpolicy {

// Writes each write as one line (a newline is added when missing) to `out`.
// Thread-safe when `out` is.
std::shared_ptr<logvane::Writer> NewConsoleWriter(std::shared_ptr<logvane::Writer> out, bool time_stamps,
                                                  base::Clock& clock = base::RealClock());

}  // namespace orvane::logpolicy
