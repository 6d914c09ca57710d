// Asks the desktop shell to "open" a URL or a file (the user's browser or
// editor). On Windows: ShellExecute with show command 1. The Linux build has
// a recorder instead: each target is appended as one line to the file named
// by ORVANE_TEST_SHELL_LOG (nothing happens without it); when
// ORVANE_TEST_SHELL_FAIL is set, every call fails with its text. Any thread.
#pragma once

#include <string_view>

#include "base/error.h"

namespace orvane::ui {

[[nodiscard]] base::Error shellOpen(std::string_view target);

}  // namespace orvane::ui
