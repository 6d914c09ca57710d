// JSON text as a standard decoder reads it. Boost.JSON refuses a string
// holding a UTF-16 surrogate escape that is not half of a pair ("\udfff",
// or "\ud800" not followed by a trailing one) and so fails the whole
// document; the daemon's and the log service's decoders read such an escape
// as U+FFFD and keep the rest. This rewrite lets our parser do the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::base {

// `json` with every lone surrogate escape replaced by "\ufffd" (the same
// length, so offsets into the text stay valid); nothing when it has none.
// A leading surrogate followed by an escape that is not a trailing one is
// replaced alone, and the escape after it is read on its own, as Go's
// encoding/json does. Escaped backslashes ("\\ud800") are not escapes.
std::optional<std::string> ReplaceLoneSurrogateEscapes(std::string_view json);

}  // namespace orvane::base
