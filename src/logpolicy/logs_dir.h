// Where the log buffer files and the log configuration live.
#pragma once

#include <string>
#include <string_view>

#include "base/format.h"

namespace orvane::logpolicy {

// The log directory for the running program (its command name):
//   1. OV_LOGS_DIR when it names an existing directory (nothing logged);
//   2. for the daemon ("orvaned"): ProgramDataOrvaneDir() when it can be
//      created (mode 0700) and listed: "logpolicy: using dir %v";
//   3. otherwise LocalAppDataOrvaneDir(), neither created nor tested:
//      "logpolicy: using LocalAppData dir %v".
// Lines go to logf. Any thread.
std::string LogsDir(const base::Logf& logf);
// The same for a given command name.
std::string LogsDirFor(const base::Logf& logf, std::string_view cmd_name);

}  // namespace orvane::logpolicy
