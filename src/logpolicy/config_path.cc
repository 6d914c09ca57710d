/*
 * Chooses the path of a program's log configuration. For two known program names, it first
 * migrates a configuration from an older location through paths::TryConfigFileMigration and uses
 * the path that call returns.
 */
#include "logpolicy/config_path.h"

#include "logpolicy/known_dirs.h"
#include "paths/file_ops.h"
#include "paths/migrate.h"

namespace orvane::logpolicy {
namespace {

bool IsRegularFile(const std::string& path) {
  auto st = paths::Stat(path);
  return st && st->is_regular;
}

}  // namespace

std::string ConfigPath(const base::Logf& logf, std::string_view dir, std::string_view cmd_name) {
  std::string path = paths::Join(dir, std::string(cmd_name) + ".log.conf");
  if (cmd_name == "orvaned") {
    std::string old_dir = LocalAppDataOrvaneDir();
    std::string legacy = paths::Join(old_dir, "orvaned.log.conf");
    // The daemon's own old file is preferred, and the other name is tried only when that file is
    // missing. If neither file exists, migration is still attempted from the first path.
    if (!IsRegularFile(legacy)) {
      std::string ipn = paths::Join(old_dir, "orvane-ipn.log.conf");
      if (IsRegularFile(ipn)) legacy = ipn;
    }
    return paths::TryConfigFileMigration(logf, legacy, path);
  }
  if (cmd_name == "orvane-ipn") {
    // The first of the two files that exists wins; when neither does, the new path is returned
    // with no migration attempt.
    for (std::string_view old_name : {"wg64.log.conf", "wg32.log.conf"}) {
      std::string old_path = paths::Join(dir, old_name);
      if (IsRegularFile(old_path)) return paths::TryConfigFileMigration(logf, old_path, path);
    }
  }
  return path;
}

}  // namespace orvane::logpolicy
