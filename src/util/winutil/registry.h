// Readers of the per-machine settings and administrator policies under
// HKEY_LOCAL_MACHINE. They never write and never fail: every lookup has a
// default. Nothing is cached; each lookup opens, reads and closes the key.
// Any thread.
//
// A missing key or value (code 2) is silent. Any other failure (access
// denied, a value of the wrong type) is logged through the registry log
// function and then treated like a missing value:
//   registry.OpenKey(<key path>): <error>
//   registry.GetStringValue(<name>): <error>
//   registry.GetIntegerValue(<name>): <error>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "base/error.h"
#include "base/format.h"

namespace orvane::winutil {

// Group policy fills this key; each policy falls back to the settings key.
inline constexpr std::string_view kPolicyKey = "SOFTWARE\\Policies\\Orvane";
// The product's own settings (installer or administrator).
inline constexpr std::string_view kSettingsKey = "SOFTWARE\\Orvane IPN";

// The text "unexpected key value type" for a value of another type.
base::Error UnexpectedTypeError();

// The string value (REG_SZ or REG_EXPAND_SZ, not expanded) called name in
// HKLM\key_path. Errors are logged as described above and returned.
[[nodiscard]] base::Result<std::string> getRegStringInternal(std::string_view key_path,
                                                             std::string_view name);
// The integer value (REG_DWORD or REG_QWORD) called name in HKLM\key_path.
[[nodiscard]] base::Result<int64_t> getRegIntegerInternal(std::string_view key_path,
                                                          std::string_view name);

// The settings key's string value, or dflt after any error.
std::string GetRegString(std::string_view name, std::string_view dflt);
// The settings key's integer value, or dflt after any error.
int64_t GetRegInteger(std::string_view name, int64_t dflt);
// The policy key's value if it can be read (an empty text counts as read),
// else the settings key's value if it can be read, else dflt.
std::string GetPolicyString(std::string_view name, std::string_view dflt);
// GetPolicyString(name, ""): an empty text gives dflt; otherwise a duration
// ("36h", "1h30m", "0"); a parse error or a negative duration gives dflt.
base::Duration GetDurationPolicy(std::string_view name, base::Duration dflt);

// Where registry failures are logged. Null (the default) is the process's
// standard logger (base/stdlog.h), which writes to standard error until the
// log policy points it at the uploader. Thread-safe.
void SetRegistryLogf(base::Logf logf);

}  // namespace orvane::winutil
