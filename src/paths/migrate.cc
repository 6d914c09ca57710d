/*
 * Chooses which path a state file is used from. The old file is copied to the new location only
 * when the new one is absent, and the old path is kept when that copy cannot be made.
 */
#include "paths/migrate.h"

#include "paths/file_ops.h"
#include "paths/state_dir.h"

namespace orvane::paths {

std::string TryConfigFileMigration(const base::Logf& logf, const std::string& old_file, const std::string& new_file) {
  auto st = Stat(new_file);
  if (st) return new_file;
  if (!base::Is(st.error(), base::ErrorKind::kNotExist)) {
    base::Log(logf, "TryConfigFileMigration failed; new file: %v", st.error());
    return new_file;
  }
  auto contents = ReadFile(old_file);
  if (!contents) return new_file;
  if (base::Error err = MkStateDir(Dir(new_file))) {
    base::Log(logf, "TryConfigFileMigration failed; MkStateDir: %v", err);
    return old_file;
  }
  base::Error err = WriteFile(new_file, *contents, 0600);
  if (!err) {
    base::Log(logf, "TryConfigFileMigration: successfully migrated: from %v to %v", old_file, new_file);
    return new_file;
  }
  // A failed write may leave a partial copy. Removing it means the next call sees kNotExist again
  // and retries the migration.
  if (base::Error rm = Remove(new_file)) {
    base::Log(logf, "TryConfigFileMigration failed; write newFile no cleanup: %v, remove err: %v", err, rm);
  } else {
    base::Log(logf, "TryConfigFileMigration failed; write newFile: %v", err);
  }
  return old_file;
}

}  // namespace orvane::paths
