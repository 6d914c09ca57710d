// Which file holds the log configuration, migrating older locations.
#pragma once

#include <string>
#include <string_view>

#include "base/format.h"

namespace orvane::logpolicy {

// dir joined with cmd_name + ".log.conf", after moving an older file there:
// for the daemon ("orvaned") %LocalAppData%\Orvane\orvaned.log.conf or, else,
// ...\orvane-ipn.log.conf; for the tray program ("orvane-ipn") the first of
// "wg64.log.conf", "wg32.log.conf" in dir. The old file is copied, not
// moved; when copying fails the old file's path is returned. Migration
// lines go to logf (see paths::TryConfigFileMigration).
std::string ConfigPath(const base::Logf& logf, std::string_view dir, std::string_view cmd_name);

}  // namespace orvane::logpolicy
