// Enabling a privilege in the current thread's own token, and the
// impersonation that gives the thread such a token. Windows only.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"

namespace orvane::winutil {

// Enables the named privilege (e.g. "SeDebugPrivilege") in the token of the
// calling thread; other privileges are left as they are and the process
// token is not touched. The thread must already have a token of its own
// (impersonate first, e.g. with ImpersonateSelf); otherwise this fails with
// ERROR_NO_TOKEN and changes nothing. Also fails when the token does not
// hold the privilege (ERROR_NOT_ALL_ASSIGNED).
[[nodiscard]] base::Error EnableCurrentThreadPrivilege(std::string_view name);

// Gives the calling thread a copy of the process token (ImpersonateSelf) so
// that privileges can be enabled for this thread only; the impersonation
// ends with the object, on every way out.
class ScopedSelfImpersonation {
 public:
  ScopedSelfImpersonation() = default;
  ScopedSelfImpersonation(const ScopedSelfImpersonation&) = delete;
  ScopedSelfImpersonation& operator=(const ScopedSelfImpersonation&) = delete;
  ~ScopedSelfImpersonation() {
    if (active_) ::RevertToSelf();
  }
  [[nodiscard]] base::Error Start() {
    if (!::ImpersonateSelf(SecurityImpersonation)) return base::win::LastError();
    active_ = true;
    return {};
  }

 private:
  bool active_ = false;
};

}  // namespace orvane::winutil
