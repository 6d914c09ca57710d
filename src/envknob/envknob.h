// Debugging and tuning switches read from environment variables ("knobs"),
// read one consistent way, with a process-wide record of the knobs that are
// set. Every function may be called from any thread.
//
// Boolean texts: "1", "t", "T", "TRUE", "true", "True" are true; "0", "f",
// "F", "FALSE", "false", "False" are false; "" means not set. Any other text
// in a boolean knob ends the process with
//   invalid boolean environment variable NAME value "TEXT"
// on standard error, since a knob that was meant to change behaviour and
// silently does not is worse than not starting.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::envknob {

// The variable's current value ("" when unset); noted in the record.
std::string String(std::string_view name);

// Reads the variable once, now, and returns a getter of that value. Later
// registrations of the same name share the stored value.
std::function<std::string()> RegisterString(std::string_view name);
// Reads and parses the variable once, now (invalid ends the process); same
// sharing rule. Unset is false.
std::function<bool()> RegisterBool(std::string_view name);

// Reads the variable now: "" gives dflt, otherwise the parsed value (invalid
// ends the process), noted in the record as "true" or "false".
bool boolOr(std::string_view name, bool dflt);
// boolOr(name, false).
bool Bool(std::string_view name);

// The version reported to the daemon: OV_DEBUG_FAKE_IPC_VERSION when
// non-empty, else the long version.
std::string IPCVersion();

// Parses a boolean text as described above; nullopt for "" and for any
// text that is not a boolean.
std::optional<bool> ParseBool(std::string_view text);

// A copy of the record: every knob read with a non-empty value (a knob read
// as empty is removed), name to value.
std::map<std::string, std::string> SetKnobs();

}  // namespace orvane::envknob
