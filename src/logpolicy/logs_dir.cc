/*
 * Picks the log directory: an existing OV_LOGS_DIR, the machine-wide folder for the daemon when
 * usable, else the per-user folder.
 */
#include "logpolicy/logs_dir.h"

#include "envknob/envknob.h"
#include "logpolicy/known_dirs.h"
#include "paths/file_ops.h"
#include "version/cmd_name.h"

namespace orvane::logpolicy {
namespace {

bool winProgramDataAccessible(const std::string& dir) {
  // Any error creating the folder (mode 0700 when new) rules ProgramData out for the daemon.
  if (paths::MkdirAll(dir, 0700)) return false;
  return !paths::ListDir(dir);
}

}  // namespace

std::string LogsDirFor(const base::Logf& logf, std::string_view cmd_name) {
  if (std::string dir = envknob::String("OV_LOGS_DIR"); !dir.empty()) {
    // A set OV_LOGS_DIR that is missing or is not a directory is passed over without a log line.
    if (auto st = paths::Stat(dir); st && st->is_dir) return dir;
  }
  if (cmd_name == "orvaned") {
    std::string candidate = ProgramDataOrvaneDir();
    if (winProgramDataAccessible(candidate)) {
      base::Log(logf, "logpolicy: using dir %v", candidate);
      return candidate;
    }
  }
  std::string dir = LocalAppDataOrvaneDir();
  base::Log(logf, "logpolicy: using LocalAppData dir %v", dir);
  return dir;
}

std::string LogsDir(const base::Logf& logf) { return LogsDirFor(logf, version::CmdName()); }

}  // namespace orvane::logpolicy
