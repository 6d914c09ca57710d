// Moving a state file from an old location to a new one.
#pragma once

#include <string>

#include "base/format.h"

namespace orvane::paths {

// Returns the path to use: `new_file` when it exists or the old file could
// be copied there (the old file stays); `old_file` when copying failed.
// Logs through logf:
//   "TryConfigFileMigration failed; new file: %v"  (the new file cannot be
//                                                   queried; new path used)
//   "TryConfigFileMigration failed; MkStateDir: %v"
//   "TryConfigFileMigration: successfully migrated: from %v to %v"
//   "TryConfigFileMigration failed; write newFile: %v"
//   "TryConfigFileMigration failed; write newFile no cleanup: %v, remove err: %v"
// An unreadable old file gives the new path without a line. The copy is
// written with mode 0600 in a directory made by MkStateDir.
std::string TryConfigFileMigration(const base::Logf& logf, const std::string& old_file, const std::string& new_file);

}  // namespace orvane::paths
