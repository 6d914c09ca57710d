// Enabling a privilege in the current thread's own token. Windows only.
#pragma once

#include <string_view>

#include "base/error.h"

namespace orvane::winutil {

// Enables the named privilege (e.g. "SeDebugPrivilege") in the token of the
// calling thread; other privileges are left as they are and the process
// token is not touched. The thread must already have a token of its own
// (impersonate first, e.g. with ImpersonateSelf); otherwise this fails with
// ERROR_NO_TOKEN and changes nothing. Also fails when the token does not
// hold the privilege (ERROR_NOT_ALL_ASSIGNED).
[[nodiscard]] base::Error EnableCurrentThreadPrivilege(std::string_view name);

}  // namespace orvane::winutil
