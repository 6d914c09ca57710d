/*
 * Keeps an instant as whole seconds since 0001-01-01 UTC plus a nanosecond part, and converts it
 * to and from Unix time, calendar fields and RFC 3339 text. Arithmetic is done on 128-bit
 * nanosecond totals, which SplitNanos and Clamp64 bring back into 64-bit range by saturating at
 * the ends rather than wrapping. Calendar fields come from the DaysFromCivil and CivilFromDays
 * pair, and parsing follows Go's time.Parse field by field. The local offset is asked of the
 * system for each instant unless a test has pinned one in an atomic.
 */
#include "base/time.h"
#include "base/time_quote.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/format.h"

#ifdef _WIN32
#include "base/win/windows_lean.h"
#else
#include <ctime>
#endif

namespace orvane::base {
namespace {

using i128 = __int128;

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;
// Days from 0001-01-01 (the zero time) to 1970-01-01 in the proleptic
// Gregorian calendar.
constexpr int64_t kDaysYear1ToUnix = 719'162;
// The zero time's distance from the Unix epoch in seconds: 719,162 days times 86,400 is
// 62,135,596,800.
constexpr int64_t kUnixToInternal = kDaysYear1ToUnix * kSecondsPerDay;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Rounds toward negative infinity where C++ truncates toward zero: FloorDiv(-1, 12) is -1, not 0,
// and FloorMod(-1, 12) is 11.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

i128 FloorDiv128(i128 a, i128 b) {
  i128 q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t Clamp64(i128 v) {
  if (v > kInt64Max) return kInt64Max;
  if (v < kInt64Min) return kInt64Min;
  return static_cast<int64_t>(v);
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12, day 1-31);
// Howard Hinnant's days_from_civil, valid over the whole int64 year range the
// callers use.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counting years from March puts any leap day at the end of a year. For 1970-01-01, y becomes
  // 1969, era 4, yoe 369, doy 306 and doe 135,080, and 4 × 146,097 + 135,080 − 719,468 is 0, as
  // the check below asserts.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;                                  // [0, 399]
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          // [0, 146096]
  return era * 146097 + doe - 719468;
}
static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1, 1, 1) == -kDaysYear1ToUnix);

struct Date {
  int64_t year;
  int month;
  int day;
};

// The inverse of DaysFromCivil.
constexpr Date CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;                                   // [0, 146096]
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);            // [0, 365]
  const int64_t mp = (5 * doy + 2) / 153;                                 // [0, 11]
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // The computed year runs from March, so January and February add one to it here.
  return {yoe + era * 400 + (m <= 2), m, d};
}

bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// month must be 1 to 12, since it indexes the table directly; ParseRFC3339 checks it before
// calling.
int DaysIn(int month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

std::string Quote(std::string_view s) { return internal::QuoteForTimeError(s); }

// Go's appendInt(b, x, width): zero-padded to width, a leading '-' for negatives.
void AppendInt(std::string& out, int64_t v, int width) {
  // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude has no int64 value.
  // Width counts digits only and pads after the sign: -5 with width 2 gives "-05".
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (v < 0) out += '-';
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += buf[--n];
}

std::string FormatAt(Time t, int utc_offset_seconds) {
  Time::Civil c = t.CivilAt(utc_offset_seconds);
  std::string out;
  out.reserve(36);
  AppendInt(out, c.year, 4);
  out += '-';
  AppendInt(out, c.month, 2);
  out += '-';
  AppendInt(out, c.day, 2);
  out += 'T';
  AppendInt(out, c.hour, 2);
  out += ':';
  AppendInt(out, c.minute, 2);
  out += ':';
  AppendInt(out, c.second, 2);
  // Nine digits with trailing zeros cut: nanosecond 500,000,000 prints as ".5", nanosecond 1 as
  // ".000000001", and zero prints no fraction at all.
  if (c.nanosecond != 0) {
    std::string frac;
    AppendInt(frac, c.nanosecond, 9);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  // Only an offset of exactly zero prints "Z"; an offset of 30 seconds prints "+00:00".
  if (utc_offset_seconds == 0) {
    out += 'Z';
    return out;
  }
  // Whole minutes only, as Go's "Z07:00" prints them.
  int zone = utc_offset_seconds / 60;
  // Division truncates toward zero, so −5,430 seconds gives −90 minutes and prints "-01:30".
  if (zone < 0) {
    out += '-';
    zone = -zone;
  } else {
    out += '+';
  }
  AppendInt(out, zone / 60, 2);
  out += ':';
  AppendInt(out, zone % 60, 2);
  return out;
}

bool IsDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

int TwoDigits(std::string_view s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

// INT64_MIN stands for "not pinned".
constexpr int64_t kNotPinned = kInt64Min;
// Atomic so LocalOffsetAt reads it without a lock from any thread; an int offset can never equal
// the int64 sentinel.
std::atomic<int64_t> g_pinned_offset{kNotPinned};

#ifdef _WIN32
int SystemOffsetAt(Time t) {
  // FILETIME counts 100 ns units since 1601-01-01; the conversion functions
  // accept years 1601 to 30827, so instants outside use the nearest end.
  constexpr int64_t kUnixTo1601 = 11'644'473'600;
  constexpr int64_t kMinUnix = -kUnixTo1601 + kSecondsPerDay;
  constexpr int64_t kMaxUnix = 910'670'342'400;  // 30827-12-30, within SYSTEMTIME's range
  int64_t unix = t.Unix();
  if (unix < kMinUnix) unix = kMinUnix;
  if (unix > kMaxUnix) unix = kMaxUnix;
  // FILETIME ticks are seconds since 1601 times 10,000,000, split below into two 32-bit halves.
  const uint64_t ticks = static_cast<uint64_t>(unix + kUnixTo1601) * 10'000'000ULL;
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc, local;
  if (!FileTimeToSystemTime(&ft, &utc)) return 0;
  // The zone's rules for that year (they change over the years in many
  // zones); the current rules when the system cannot tell.
  TIME_ZONE_INFORMATION tzi{};
  // With &&, a failed lookup of the year's rules skips that conversion, and the next line falls
  // back to the current rules; any failure yields offset 0.
  bool converted = GetTimeZoneInformationForYear(utc.wYear, nullptr, &tzi) &&
                   SystemTimeToTzSpecificLocalTime(&tzi, &utc, &local);
  if (!converted && !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return 0;
  FILETIME lft;
  if (!SystemTimeToFileTime(&local, &lft)) return 0;
  const uint64_t lticks = (static_cast<uint64_t>(lft.dwHighDateTime) << 32) | lft.dwLowDateTime;
  // The offset is local ticks minus UTC ticks, in seconds; a local time one hour ahead differs by
  // 36,000,000,000 ticks, giving 3,600.
  return static_cast<int>((static_cast<int64_t>(lticks) - static_cast<int64_t>(ticks)) /
                          10'000'000);
}
#else
int SystemOffsetAt(Time t) {
  time_t tt = static_cast<time_t>(t.Unix());
  struct tm tm;
  // tm_gmtoff is the offset east of UTC in seconds, daylight saving included; a failed conversion
  // gives 0.
  if (!localtime_r(&tt, &tm)) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}
#endif

}  // namespace

// ---- Time -------------------------------------------------------------------

// The instant as nanoseconds since year 1.
static i128 TotalNanos(int64_t sec, int32_t nsec) {
  return static_cast<i128>(sec) * kNanosPerSecond + nsec;
}

// Splits nanoseconds since year 1, saturating at the ends of the range.
static std::pair<int64_t, int32_t> SplitNanos(i128 total) {
  // Floor division keeps the nanosecond part in [0, 10^9): a total of −1 splits into second −1 and
  // nanosecond 999,999,999. Beyond the range, the result pins to the last or first representable
  // nanosecond.
  i128 s = FloorDiv128(total, kNanosPerSecond);
  if (s > kInt64Max) return {kInt64Max, static_cast<int32_t>(kNanosPerSecond - 1)};
  if (s < kInt64Min) return {kInt64Min, 0};
  return {static_cast<int64_t>(s), static_cast<int32_t>(total - s * kNanosPerSecond)};
}

Time Time::FromInternal(int64_t sec, int32_t nsec) {
  Time t;
  t.sec_ = sec;
  t.nsec_ = nsec;
  return t;
}

Time Time::FromUnix(int64_t sec, int64_t nsec) {
  auto [s, n] = SplitNanos((static_cast<i128>(sec) + kUnixToInternal) * kNanosPerSecond + nsec);
  return FromInternal(s, n);
}

Time Time::FromUnixNano(int64_t nsec) { return FromUnix(0, nsec); }

Time Time::FromSysTime(std::chrono::system_clock::time_point tp) {
  auto since = tp.time_since_epoch();
  // Floor, not truncation, keeps the remainder non-negative before 1970: −1.5 s splits into −2 s
  // and 500 ms.
  auto secs = std::chrono::floor<std::chrono::seconds>(since);
  auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return FromUnix(secs.count(), rest.count());
}

Time Time::FromUTCDate(int year, int month, int day, int hour, int min, int sec, int nsec) {
  // Normalise as Go's time.Date: months into years, everything else through
  // the total count of nanoseconds.
  int64_t m0 = static_cast<int64_t>(month) - 1;
  // Month 13 becomes January of the next year, and month 0 December of the year before. Day 0 is
  // the last day of the previous month, since day − 1 days are added to the first.
  int64_t y = static_cast<int64_t>(year) + FloorDiv(m0, 12);
  int mon = static_cast<int>(FloorMod(m0, 12)) + 1;
  int64_t days = DaysFromCivil(y, mon, 1) + (static_cast<int64_t>(day) - 1) + kDaysYear1ToUnix;
  i128 secs = static_cast<i128>(days) * kSecondsPerDay + static_cast<int64_t>(hour) * 3600 +
              static_cast<int64_t>(min) * 60 + sec;
  auto [s, n] = SplitNanos(secs * kNanosPerSecond + nsec);
  return FromInternal(s, n);
}

int64_t Time::Unix() const { return Clamp64(static_cast<i128>(sec_) - kUnixToInternal); }

int64_t Time::UnixNano() const {
  return Clamp64((static_cast<i128>(sec_) - kUnixToInternal) * kNanosPerSecond + nsec_);
}

int64_t Time::UnixMilli() const {
  return Clamp64((static_cast<i128>(sec_) - kUnixToInternal) * 1000 + nsec_ / 1'000'000);
}

Time Time::Add(Duration d) const {
  auto [s, n] = SplitNanos(TotalNanos(sec_, nsec_) + d.count());
  return FromInternal(s, n);
}

Duration Time::Sub(Time other) const {
  return Duration(Clamp64(TotalNanos(sec_, nsec_) - TotalNanos(other.sec_, other.nsec_)));
}

Time Time::Truncate(Duration d) const {
  if (d <= Duration::zero()) return *this;
  // Rounds down to a multiple of d counted from the zero time (Go's Truncate;
  // before the zero time that is away from it).
  i128 total = TotalNanos(sec_, nsec_);
  // With d of one hour, 10:59:59.9 becomes 10:00:00, since the zero time begins at midnight.
  auto [s, n] = SplitNanos(FloorDiv128(total, d.count()) * d.count());
  return FromInternal(s, n);
}

Time::Civil Time::CivilAt(int utc_offset_seconds) const {
  // The offset is added before splitting into days so the date is the local one; floor division
  // keeps rem in [0, 86,400) even before year 1.
  i128 local = static_cast<i128>(sec_) + utc_offset_seconds;
  i128 days1 = FloorDiv128(local, kSecondsPerDay);  // days since 0001-01-01
  int64_t rem = static_cast<int64_t>(local - days1 * kSecondsPerDay);
  int64_t days = static_cast<int64_t>(days1) - kDaysYear1ToUnix;
  Date date = CivilFromDays(days);
  Civil c;
  c.year = static_cast<int>(date.year);
  c.month = date.month;
  c.day = date.day;
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem % 3600 / 60);
  c.second = static_cast<int>(rem % 60);
  c.nanosecond = nsec_;
  // 0001-01-01 was a Monday.
  c.weekday = static_cast<int>(FloorMod(static_cast<int64_t>(days1) + 1, 7));
  // days1 of 0 is that Monday and gives weekday 1, so 0 means Sunday; yday counts from 1 for
  // January 1.
  c.yday = static_cast<int>(days - DaysFromCivil(date.year, 1, 1)) + 1;
  return c;
}

// ---- RFC 3339 -----------------------------------------------------------------

std::string FormatRFC3339Nano(Time t) { return FormatAt(t, 0); }

std::string FormatRFC3339NanoAt(Time t, int utc_offset_seconds) {
  return FormatAt(t, utc_offset_seconds);
}

// Reads fixed-width fields in layout order; the first mismatch reports the remaining text against
// the layout element expected there.
Result<Time> ParseRFC3339(std::string_view text) {
  static constexpr std::string_view kLayout = "2006-01-02T15:04:05Z07:00";
  // Error texts are those of Go's time.Parse with the RFC 3339 layout.
  auto cannot = [&](std::string_view value_elem, std::string_view layout_elem) {
    return Fail(Error("parsing time " + Quote(text) + " as " + Quote(kLayout) +
                          ": cannot parse " + Quote(value_elem) + " as " + Quote(layout_elem),
                      ErrorKind::kInvalidArgument));
  };
  auto out_of_range = [&](std::string_view what) {
    return Fail(Error("parsing time " + Quote(text) + ": " + std::string(what) + " out of range",
                      ErrorKind::kInvalidArgument));
  };

  std::string_view v = text;
  // A literal separator of the layout.
  auto skip = [&](char c) {
    if (v.empty() || v[0] != c) return false;
    v.remove_prefix(1);
    return true;
  };
  // A fixed two-digit field.
  auto two = [&](int& out) {
    if (!IsDigit(v, 0) || !IsDigit(v, 1)) return false;
    out = TwoDigits(v);
    v.remove_prefix(2);
    return true;
  };

  // The year takes exactly four digits: "95-01-02..." fails as cannot parse it as "2006".
  if (v.size() < 4 || !IsDigit(v, 0) || !IsDigit(v, 1) || !IsDigit(v, 2) || !IsDigit(v, 3)) {
    return cannot(v, "2006");
  }
  const int year = TwoDigits(v) * 100 + TwoDigits(v.substr(2));
  v.remove_prefix(4);
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!skip('-')) return cannot(v, "-");
  if (!two(month)) return cannot(v, "01");
  // Month is range-checked at once, but day waits until the end, since its limit needs month and
  // year. So "2023-02-30T00:00:00Zx" reports extra text, not day out of range.
  if (month < 1 || month > 12) return out_of_range("month");
  if (!skip('-')) return cannot(v, "-");
  if (!two(day)) return cannot(v, "02");
  if (!skip('T')) return cannot(v, "T");
  if (!two(hour)) return cannot(v, "15");
  if (hour >= 24) return out_of_range("hour");
  if (!skip(':')) return cannot(v, ":");
  if (!two(minute)) return cannot(v, "04");
  if (minute >= 60) return out_of_range("minute");
  if (!skip(':')) return cannot(v, ":");
  if (!two(second)) return cannot(v, "05");
  if (second >= 60) return out_of_range("second");

  int nsec = 0;
  if (v.size() >= 2 && (v[0] == '.' || v[0] == ',') && IsDigit(v, 1)) {
    size_t n = 1;
    while (IsDigit(v, n)) ++n;
    // Digits past the ninth are below a nanosecond and dropped, as Go does.
    int scale = 100'000'000;
    // ".123" adds 1 × 10^8, 2 × 10^7 and 3 × 10^6, giving 123,000,000 ns.
    for (size_t i = 1; i < n && i <= 9; ++i, scale /= 10) nsec += (v[i] - '0') * scale;
    v.remove_prefix(n);
  }

  int offset = 0;
  // Kept so a bad zone is reported from its start.
  const std::string_view zone = v;
  if (!v.empty() && (v[0] == 'Z' || v[0] == 'z')) {
    v.remove_prefix(1);
  } else {
    if (v.size() < 6 || (v[0] != '+' && v[0] != '-') || v[3] != ':' || !IsDigit(v, 1) ||
        !IsDigit(v, 2) || !IsDigit(v, 4) || !IsDigit(v, 5)) {
      return cannot(zone, "Z07:00");
    }
    const int zh = TwoDigits(v.substr(1));
    const int zm = TwoDigits(v.substr(4));
    if (zh >= 24) return out_of_range("time zone offset hour");
    if (zm >= 60) return out_of_range("time zone offset minute");
    // "+05:30" gives 19,800 seconds and "-05:30" gives −19,800.
    offset = (zh * 3600 + zm * 60) * (v[0] == '-' ? -1 : 1);
    v.remove_prefix(6);
  }
  if (!v.empty()) {
    return Fail(Error("parsing time " + Quote(text) + ": extra text: " + Quote(v),
                      ErrorKind::kInvalidArgument));
  }
  if (day < 1 || day > DaysIn(month, year)) return out_of_range("day");
  // Subtracting the offset turns local time into UTC, and FromUTCDate normalises the out-of-range
  // seconds. For example, "00:00:00+01:00" passes second −3,600, which is 23:00 the day before.
  return Time::FromUTCDate(year, month, day, hour, minute, second - offset, nsec);
}

// ---- local zone ---------------------------------------------------------------

int LocalOffsetAt(Time t) {
  // Acquire pairs with the release store in SetLocalZoneForTest.
  int64_t pinned = g_pinned_offset.load(std::memory_order_acquire);
  if (pinned != kNotPinned) return static_cast<int>(pinned);
  return SystemOffsetAt(t);
}

void SetLocalZoneForTest(std::optional<int> utc_offset_seconds) {
  // An empty optional unpins, going back to the system's offsets.
  g_pinned_offset.store(utc_offset_seconds ? *utc_offset_seconds : kNotPinned,
                        std::memory_order_release);
}

// Prints a Time as RFC 3339 with nanoseconds, in UTC.
void FormatValue(Formatter& f, const Time& t) { f.FormatString(FormatRFC3339Nano(t)); }

}  // namespace orvane::base
