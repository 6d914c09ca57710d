#include "util/winutil/privilege.h"

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"

namespace orvane::winutil {

base::Error EnableCurrentThreadPrivilege(std::string_view name) {
  base::win::UniqueHandle token;
  // The thread's own security context (open-as-self off): the thread must
  // be impersonating, which is what confines the change to this thread.
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE,
                         token.receive())) {
    return base::win::LastError();
  }
  LUID luid;
  if (!::LookupPrivilegeValueW(nullptr, base::Utf8ToWide(name).c_str(), &luid)) {
    return base::win::LastError();
  }
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Luid = luid;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::AdjustTokenPrivileges(token.get(), FALSE, &tp, 0, nullptr, nullptr)) {
    return base::win::LastError();
  }
  // AdjustTokenPrivileges succeeds even when the token lacks the privilege;
  // only the last error tells.
  if (DWORD code = ::GetLastError(); code == ERROR_NOT_ALL_ASSIGNED) {
    return base::win::ErrnoError(code);
  }
  return {};
}

}  // namespace orvane::winutil
