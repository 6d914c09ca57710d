// Errors from Win32 codes, with the system's message text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::base::win {

// The error for a Win32 code: its text is the system's message for the code
// (what Go's syscall.Errno prints, e.g. "The system cannot find the file
// specified."), it carries the code, and its kind is derived from the code
// (2/3 NotExist, 5 Permission, 183 Exist ...).
Error ErrnoError(uint32_t code);
// ErrnoError(GetLastError()).
Error LastError();
// The system's message for a code, without a trailing line end; "Errno N"
// style fallback when the system has none ("winapi error #N" as Go prints).
std::string SystemMessage(uint32_t code);

}  // namespace orvane::base::win
