// Durations are std::chrono::nanoseconds, printed and parsed as Go does.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::base {

using Duration = std::chrono::nanoseconds;
using namespace std::chrono_literals;

// Go's Duration.String(): "0s", "150ms", "1.5s", "1m5s", "2h0m3s", "1µs", "-1.5s".
std::string FormatDuration(Duration d);

// Go's time.ParseDuration: "300ms", "1h30m", "-1.5h", "2h45m0.5s", "1µs",
// "1us", "0". Units ns, us, µs (U+00B5), μs (U+03BC), ms, s, m, h.
// Errors (texts as Go's): `time: invalid duration "1d"` style for bad input,
// `time: missing unit in duration "5"`, `time: unknown unit "d" in duration "1d"`.
[[nodiscard]] Result<Duration> ParseDuration(std::string_view text);

}  // namespace orvane::base
