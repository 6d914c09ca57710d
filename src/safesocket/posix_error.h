// errno values as base::Error (POSIX build only).
#pragma once

#include <cstring>

#include "base/error.h"

namespace orvane::safesocket {

inline base::Error ErrnoError(int err) { return base::Error::FromOs(std::strerror(err), static_cast<uint32_t>(err)); }

}  // namespace orvane::safesocket
