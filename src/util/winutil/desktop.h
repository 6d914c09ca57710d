// The desktop shell's process. Windows only.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace orvane::winutil {

// The id of the process that owns the desktop's shell window. Errors:
// "no Shell process is present" when there is no shell window;
// "invalid PID for HWND <handle as a number>" when its process id is 0.
// Any thread.
[[nodiscard]] base::Result<uint32_t> GetDesktopPID();

}  // namespace orvane::winutil
