#include "util/winutil/app_mutex.h"

#include "base/utf.h"
#include "base/win/last_error.h"

namespace orvane::winutil {

base::Result<base::win::UniqueHandle> CreateAppMutex(std::string_view name) {
  base::win::UniqueHandle h(::CreateMutexW(nullptr, FALSE, base::Utf8ToWide(name).c_str()));
  // Read the code before anything else can change it: on success it tells
  // whether the mutex was new.
  DWORD code = ::GetLastError();
  if (!h.valid()) return base::Fail(base::win::ErrnoError(code));
  if (code == ERROR_ALREADY_EXISTS) return base::Fail(base::win::ErrnoError(code));
  return h;
}

}  // namespace orvane::winutil
