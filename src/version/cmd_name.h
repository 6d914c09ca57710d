// The program's command name, read from the build information block inside
// its own executable file (it names the log configuration file).
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::version {

// The name used when the block cannot be read: the lower-cased path without
// a trailing ".exe", last element only.
std::string FallbackCmdName(std::string_view exe_path);

// Scans the file at path for the text between the build information markers,
// reading 64 KiB at a time (a marker that straddles two reads is found).
// Errors: the file cannot be opened or read, a marker is missing, or the
// block exceeds 64 KiB ("mod info too large").
[[nodiscard]] base::Result<std::string> ReadBuildInfoBlock(const std::string& path);

// The command name from a block's text: the last element of the "path" line.
// Returns fallback when there is no such line, or when the element begins
// with "wg" while fallback is "orvane-ipn".
std::string CmdNameFromBlock(std::string_view block, std::string_view fallback);

// The command name for the executable at exe_path (fallback on any failure).
std::string CmdNameForExe(const std::string& exe_path);

// The running program's command name, computed once; "cmd" when the
// executable's path cannot be found. Any thread.
std::string CmdName();

}  // namespace orvane::version
