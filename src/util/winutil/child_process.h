// Starting a program as the child of another process, so that it runs as
// that process's user (the installer restarts the tray program under the
// desktop shell this way). Windows only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane::winutil {

// Starts the program at program_path, with no arguments, as a child of
// process parent_pid: with that process's user token, with the environment
// block of that user (the current environment is not inherited) followed by
// extra_env ("NAME=value" each), and with standard input, output and error on
// the null device. Does not wait for the program.
//
// Needs SeDebugPrivilege (it is enabled for the duration, on a thread of its
// own, so the caller's thread and the rest of the process keep their normal
// security context). Blocks the calling thread until the start has been
// attempted. Handles, tokens and impersonation are released on every path.
[[nodiscard]] base::Error StartProcessAsChild(uint32_t parent_pid, std::string_view program_path,
                                              const std::vector<std::string>& extra_env);

}  // namespace orvane::winutil
