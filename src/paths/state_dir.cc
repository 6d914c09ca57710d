#include "paths/state_dir.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"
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
  std::string base = Base(dir);
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::tolower(c); });
  // Only our own state directory is ours to lock down; a caller-chosen
  // directory (a test's, an administrator's) keeps its permissions.
  if (base != "orvane") return {};
  return internal::LockDownStateDir(dir);
}

}  // namespace orvane::paths
