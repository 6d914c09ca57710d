// A log function that limits how often lines of one format are written:
// each format has a small token bucket; when it runs dry the format is
// blocked until the bucket is full again, and the lines dropped meanwhile
// are counted and reported with the next line written.
#pragma once

#include <chrono>
#include <string_view>

#include "base/clock.h"
#include "base/duration.h"
#include "base/format.h"

namespace orvane::ovhttpproxy {

using namespace std::chrono_literals;

// The limits of the discovery lines: 2 lines, then one more per 10 minutes.
inline constexpr auto kRateLimitInterval = 10min;
inline constexpr int kRateLimitBurst = 2;
inline constexpr int kRateLimitMaxFormats = 10;

// Wraps `logf`. Per format: a bucket of `burst` tokens refilled by one every
// `interval`; a line that takes the last token is followed by
// "[RATELIMIT] format(%q)"; further lines are dropped until the bucket holds
// `burst` tokens again; the next line written is then preceded by
// "[RATELIMIT] format(%q) (%d dropped)". At most `max_formats` formats are
// tracked, least recently used forgotten first. Formats holding certain
// texts are never limited, and OV_DEBUG_LOG_RATE=all (read now) returns
// `logf` itself. The result is thread-safe and keeps `clock` referenced.
base::Logf RateLimitedFnWithClock(base::Logf logf, base::Duration interval, int burst, int max_formats,
                                  base::Clock& clock);

}  // namespace orvane::ovhttpproxy
