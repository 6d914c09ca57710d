// A log function that forwards every line to another log function and also
// appends it, with a local time stamp, to a daily file, keeping the
// directory within 100 MiB and 50 files. Disk problems never stop logging.
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/format.h"

namespace orvane::filelogger {

inline constexpr int64_t kMaxTotalBytes = 104857600;  // 100 MiB
inline constexpr int kMaxFiles = 50;

// %ProgramData%\Orvane\Logs (on other systems the stand-in
// $ProgramData/Orvane/Logs, or /var/lib/orvane/Logs without it).
std::string LogsDir();

// Creates the log directory (and its parents) and returns the writer's log
// function; lines go to `logf` first, then to the day's file "<prefix>-
// <local date>T<time>-<unix seconds>.txt". When the directory cannot be
// made, logs "failed to create local log directory; not writing logs to
// disk: %v" to `logf` and returns `logf` itself. A missing `logf` ends the
// process with "nil logf". The returned function is thread-safe.
base::Logf New(std::string_view file_prefix, std::string_view log_id, base::Logf logf);

// New with the directory and clock given (tests).
base::Logf NewInDir(std::string dir, std::string_view file_prefix, std::string_view log_id, base::Logf logf,
                    base::Clock& clock);

}  // namespace orvane::filelogger
