// The named single-instance mutex of a desktop session. Windows only.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/win/scoped_handle.h"

namespace orvane::winutil {

// Creates the named mutex (no security attributes, not owned). Fails when
// the call fails and also when a mutex of that name already exists: the
// error then carries ERROR_ALREADY_EXISTS (183) and kind Exist, and callers
// use it to tell that another instance runs. The name stays taken for as
// long as the returned handle stays open. Any thread.
[[nodiscard]] base::Result<base::win::UniqueHandle> CreateAppMutex(std::string_view name);

}  // namespace orvane::winutil
