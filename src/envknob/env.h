// The process environment, read and written through the operating system's
// own table (on Windows the Win32 environment, which the C runtime's copy
// does not follow). Names and values are UTF-8. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::envknob {

// The variable's value; nullopt when it is not set (set-but-empty is "").
std::optional<std::string> LookupEnv(std::string_view name);
// The variable's value, or "" when it is not set.
std::string Getenv(std::string_view name);
// Sets the variable for this process and the children it starts.
[[nodiscard]] base::Error Setenv(std::string_view name, std::string_view value);
[[nodiscard]] base::Error Unsetenv(std::string_view name);

}  // namespace orvane::envknob
