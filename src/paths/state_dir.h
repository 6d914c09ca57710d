// The program's state directory: created private to the current user.
#pragma once

#include <string>

#include "base/error.h"

namespace orvane::paths {

// Creates `dir` and its missing parents with mode 0700, then
// ensureStateDirPerms(dir).
[[nodiscard]] base::Error MkStateDir(const std::string& dir);

// Locks down a directory whose last element is "orvane" (any case): on
// Windows its owner becomes the current user, its group the user's primary
// group, and its access list a protected list (nothing inherited from the
// parent) granting full access, inherited by sub-folders and files, to the
// current user and the built-in Administrators only. Elsewhere the mode
// becomes 0700. Other directories are left alone. Errors: the query of
// `dir`, an invalid-argument error when it is not a directory, and the
// failures of the lookups and the update.
[[nodiscard]] base::Error ensureStateDirPerms(const std::string& dir);

namespace internal {
// The platform part of ensureStateDirPerms, for a directory already checked.
[[nodiscard]] base::Error LockDownStateDir(const std::string& dir);
}  // namespace internal

}  // namespace orvane::paths
