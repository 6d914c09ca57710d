// Where the running executable lives, and path helpers for its name.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::version {

// The full path of the running executable (UTF-8). Fails when the system
// cannot tell.
[[nodiscard]] base::Result<std::string> ExecutablePath();

// The last element of a path, as Go's filepath.Base on Windows: both '\' and
// '/' separate elements, trailing separators are dropped, an empty path gives
// "." and a path of only separators gives the separator.
std::string_view BaseName(std::string_view path);

}  // namespace orvane::version
