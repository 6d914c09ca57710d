// The access list a state directory gets on Windows. Internal to paths.
#pragma once

#ifndef _WIN32
#error "state_dir_acl.h is Windows only"
#endif

#include "base/error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"

namespace orvane::paths::internal {

// Two entries granting GENERIC_ALL, inherited by sub-folders and files: one
// for `user` (a user trustee), one for the built-in Administrators (a
// well-known group). The list lives in the returned LocalAlloc memory.
[[nodiscard]] base::Result<base::win::UniqueLocalMem> StateDirAcl(PSID user);

}  // namespace orvane::paths::internal
