// Wall-clock instants with nanosecond precision over the whole range the
// program meets (the zero time is 0001-01-01T00:00:00Z, as in Go).
#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "base/error.h"

namespace orvane::base {

class Time {
 public:
  // The zero time: January 1, year 1, 00:00:00 UTC.
  Time() = default;

  // From seconds and nanoseconds since the Unix epoch (UTC).
  static Time FromUnix(int64_t sec, int64_t nsec = 0);
  static Time FromUnixNano(int64_t nsec);
  static Time FromSysTime(std::chrono::system_clock::time_point tp);
  // From a civil date and time in UTC (month 1-12). Out-of-range fields
  // normalise as in Go's time.Date.
  static Time FromUTCDate(int year, int month, int day, int hour = 0, int min = 0, int sec = 0,
                          int nsec = 0);

  bool IsZero() const { return sec_ == 0 && nsec_ == 0; }
  int64_t Unix() const;          // seconds since the Unix epoch
  int64_t UnixNano() const;      // saturates outside the int64 range
  int64_t UnixMilli() const;
  int32_t Nanosecond() const { return nsec_; }

  Time Add(Duration d) const;      // saturates at the ends of the range
  Duration Sub(Time other) const;  // saturates at the ends of Duration
  bool Before(Time o) const { return *this < o; }
  bool After(Time o) const { return *this > o; }
  // Rounds down to a multiple of d counted from the zero time, as Go does;
  // d <= 0 returns t unchanged.
  Time Truncate(Duration d) const;

  struct Civil {
    int year, month, day, hour, minute, second, nanosecond;
    int weekday;  // 0 = Sunday
    int yday;     // 1-based day of the year
  };
  // Civil fields at a given offset east of UTC, in seconds.
  Civil CivilAt(int utc_offset_seconds) const;

  auto operator<=>(const Time&) const = default;
  bool operator==(const Time&) const = default;

 private:
  // From seconds since year 1 and nanoseconds in [0, 1e9).
  static Time FromInternal(int64_t sec, int32_t nsec);

  // Seconds since year 1 and nanoseconds within the second.
  int64_t sec_ = 0;
  int32_t nsec_ = 0;
};

// RFC 3339 with nanoseconds in UTC: "2024-01-02T03:04:05.123456789Z" with
// trailing zeros of the fraction trimmed (no fraction when it is zero).
std::string FormatRFC3339Nano(Time t);
// Same, written at a zone offset (seconds east of UTC): "...+02:00".
std::string FormatRFC3339NanoAt(Time t, int utc_offset_seconds);
// Parses RFC 3339 with an optional fraction and "Z" or a "+hh:mm"/"-hh:mm" offset.
[[nodiscard]] Result<Time> ParseRFC3339(std::string_view text);

// The local zone's offset from UTC (seconds east) at instant t. This is the
// one place local time is computed; tests pin the zone with SetLocalZoneForTest.
int LocalOffsetAt(Time t);
// Pins the local zone to a fixed offset (seconds east of UTC); nullopt restores
// the system zone. Test-only.
void SetLocalZoneForTest(std::optional<int> utc_offset_seconds);

void FormatValue(class Formatter& f, const Time& t);  // RFC 3339 Nano form

}  // namespace orvane::base
