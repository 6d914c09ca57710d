// The error of a request the daemon refused with status 403.
#pragma once

#include <string_view>

#include "base/error.h"

namespace orvane::client {

// "Access denied: <message>"; its cause is the daemon's message (an error
// whose text is `message`), and it has kind kPermission.
base::Error AccessDeniedError(std::string_view message);
// True when err, or an error it wraps, was made by AccessDeniedError.
bool IsAccessDenied(const base::Error& err);

}  // namespace orvane::client
