#include "paths/state_dir.h"

#include "base/format.h"
#include "base/strings.h"
#include "paths/file_ops.h"

namespace orvane::paths {

base::Error MkStateDir(const std::string& dir) {
  if (base::Error err = MkdirAll(dir, 0700)) return err;
  return ensureStateDirPerms(dir);
}

base::Error ensureStateDirPerms(const std::string& dir) {
  auto st = Stat(dir);
  if (!st) return st.error();
  if (!st->is_dir) {
    return base::Error(base::Sprintf("ensureStateDirPerms %s: invalid argument", dir), base::ErrorKind::kInvalidArgument);
  }
  const std::string base = base::AsciiLower(Base(dir));
  // Only our own state directory is ours to lock down; a caller-chosen
  // directory (a test's, an administrator's) keeps its permissions.
  if (base != "orvane") return {};
  return internal::LockDownStateDir(dir);
}

}  // namespace orvane::paths
