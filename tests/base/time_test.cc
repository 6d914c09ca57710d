/*
 * Tests the Time instant type and its helpers. These cover conversion to and from Unix counts and
 * UTC calendar fields, arithmetic that saturates at the ends of the range, and RFC 3339 formatting
 * and parsing with the error texts shown. They also cover the local zone offset. The zero Time is
 * 0001-01-01 UTC, and CivilAt takes an offset in seconds. LocalZoneTest pins the local offset with
 * SetLocalZoneForTest and clears it in TearDown, so each test starts on the system zone.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "base/format.h"

namespace orvane::base {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// ---- instants and civil fields ----------------------------------------------------

TEST(TimeTest, ZeroTimeIsYearOneAndUnixEpochIsNotZero) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(FormatRFC3339Nano(zero), "0001-01-01T00:00:00Z");
  EXPECT_EQ(zero, Time::FromUTCDate(1, 1, 1));
  // Year 1 to 1970 spans 719162 days, and 719162 × 86400 = 62135596800 seconds before the Unix
  // epoch.
  EXPECT_EQ(zero.Unix(), -62135596800);
  EXPECT_FALSE(Time::FromUnix(0).IsZero());
  EXPECT_EQ(Time::FromUnix(0), Time::FromUTCDate(1970, 1, 1));
  EXPECT_EQ(zero.CivilAt(0).weekday, 1);  // a Monday
}

TEST(TimeTest, UnixConversionsFloorNegativeNanoseconds) {
  // Unix seconds round down: -1 ns is second -1 plus 999999999 ns, not second 0 minus 1 ns.
  Time t = Time::FromUnixNano(-1);
  EXPECT_EQ(FormatRFC3339Nano(t), "1969-12-31T23:59:59.999999999Z");
  EXPECT_EQ(t.Unix(), -1);
  EXPECT_EQ(t.Nanosecond(), 999999999);
  EXPECT_EQ(t.UnixNano(), -1);
  // One second plus -1.5 s of nanoseconds is -0.5 s, so -500 ms. The nanosecond argument may be
  // negative or may exceed a second.
  EXPECT_EQ(Time::FromUnix(1, -1500000000).UnixMilli(), -500);
  EXPECT_EQ(Time::FromUnix(1700000000, 123456789).UnixMilli(), 1700000000123);
  EXPECT_EQ(Time::FromSysTime(std::chrono::system_clock::time_point(-1500ms)).UnixMilli(), -1500);
  // Outside int64 nanoseconds UnixNano saturates instead of wrapping.
  EXPECT_EQ(Time().UnixNano(), std::numeric_limits<int64_t>::min());
}

TEST(TimeTest, CivilFieldsAroundLeapYearsAndYearOne) {
  struct Case {
    Time t;
    // Expected fields in order: year, month, day, hour, minute, second, nanosecond, weekday with 0
    // for Sunday, and a day of the year that starts at 1.
    Time::Civil want;
  };
  // The day of the year shows the leap rule: 2000-02-29 is day 31 + 29 = 60, and 1900-03-01 is
  // also day 60 because 1900 has a 28-day February.
  const Case cases[] = {
      {Time::FromUTCDate(2000, 2, 29, 23, 59, 59), {2000, 2, 29, 23, 59, 59, 0, 2, 60}},
      {Time::FromUTCDate(2000, 12, 31), {2000, 12, 31, 0, 0, 0, 0, 0, 366}},
      {Time::FromUTCDate(1900, 3, 1), {1900, 3, 1, 0, 0, 0, 0, 4, 60}},  // 1900 not leap
      {Time::FromUTCDate(2024, 1, 2, 3, 4, 5, 6), {2024, 1, 2, 3, 4, 5, 6, 2, 2}},
      {Time::FromUTCDate(1, 12, 31), {1, 12, 31, 0, 0, 0, 0, 1, 365}},
      {Time::FromUTCDate(0, 12, 31), {0, 12, 31, 0, 0, 0, 0, 0, 366}},  // year 0 is leap
      {Time::FromUTCDate(1969, 12, 31, 23), {1969, 12, 31, 23, 0, 0, 0, 3, 365}},
  };
  for (const Case& c : cases) {
    Time::Civil got = c.t.CivilAt(0);
    SCOPED_TRACE(FormatRFC3339Nano(c.t));
    EXPECT_EQ(got.year, c.want.year);
    EXPECT_EQ(got.month, c.want.month);
    EXPECT_EQ(got.day, c.want.day);
    EXPECT_EQ(got.hour, c.want.hour);
    EXPECT_EQ(got.minute, c.want.minute);
    EXPECT_EQ(got.second, c.want.second);
    EXPECT_EQ(got.nanosecond, c.want.nanosecond);
    EXPECT_EQ(got.weekday, c.want.weekday);
    EXPECT_EQ(got.yday, c.want.yday);
  }
}

TEST(TimeTest, CivilConversionRoundTripsEveryDayOverCenturies) {
  // Walks day by day across four centuries (one full Gregorian cycle) and
  // checks that the date fields round-trip and advance by exactly one day.
  Time t = Time::FromUTCDate(1899, 12, 31);
  int prev_weekday = t.CivilAt(0).weekday;
  // 146097 = 400 × 365 + 97 leap days, one whole Gregorian cycle, so every month length and leap
  // rule is met.
  for (int i = 0; i < 146097; ++i) {
    t = t.Add(24h);
    Time::Civil c = t.CivilAt(0);
    ASSERT_EQ(Time::FromUTCDate(c.year, c.month, c.day), t) << FormatRFC3339Nano(t);
    ASSERT_EQ(c.weekday, (prev_weekday + 1) % 7);
    prev_weekday = c.weekday;
  }
}

TEST(TimeTest, FromUTCDateNormalisesOutOfRangeFieldsLikeGo) {
  // February 2023 has 28 days, so day 29 rolls over to March 1. Month 13 and month 0 carry into
  // the next and the previous year.
  EXPECT_EQ(Time::FromUTCDate(2023, 2, 29), Time::FromUTCDate(2023, 3, 1));
  EXPECT_EQ(Time::FromUTCDate(2024, 13, 1), Time::FromUTCDate(2025, 1, 1));
  EXPECT_EQ(Time::FromUTCDate(2024, 0, 1), Time::FromUTCDate(2023, 12, 1));
  EXPECT_EQ(Time::FromUTCDate(2024, 3, 0), Time::FromUTCDate(2024, 2, 29));
  EXPECT_EQ(Time::FromUTCDate(2024, 1, 1, 0, 0, -1), Time::FromUTCDate(2023, 12, 31, 23, 59, 59));
  // 25 h is one day plus 1 h, 61 min adds another hour and 1 min, and 1.5e9 ns is 1 s plus 500 ms,
  // giving 2024-01-02 02:01:01.5.
  EXPECT_EQ(Time::FromUTCDate(2024, 1, 1, 25, 61, 0, 1500000000),
            Time::FromUTCDate(2024, 1, 2, 2, 1, 1, 500000000));
}

TEST(TimeTest, AddSubAndTruncate) {
  const Time t = Time::FromUTCDate(2024, 1, 2, 3, 4, 5, 678901234);
  // Taking away one nanosecond more than t's 678901234 ns crosses into the previous second,
  // 03:04:04.999999999.
  EXPECT_EQ(t.Add(-678901235ns), Time::FromUTCDate(2024, 1, 2, 3, 4, 4, 999999999));
  EXPECT_EQ(t.Add(1h).Sub(t), 1h);
  EXPECT_TRUE(t.Before(t.Add(1ns)));
  EXPECT_TRUE(t.After(t.Add(-1ns)));
  // Sub saturates where the difference does not fit a Duration (±292 years).
  EXPECT_EQ(t.Sub(Time()), Duration::max());
  EXPECT_EQ(Time().Sub(t), Duration::min());
  // Add saturates at the end of the representable range.
  Time far = Time::FromUnix(kInt64Max - 62135596800);
  // Both additions clamp to the same last instant, so their difference is zero, and the clamped
  // instant still lies after far.
  EXPECT_EQ(far.Add(Duration::max()).Sub(far.Add(Duration::max())), 0ns);
  EXPECT_TRUE(far.Add(Duration::max()).After(far));

  EXPECT_EQ(t.Truncate(1s), Time::FromUTCDate(2024, 1, 2, 3, 4, 5));
  EXPECT_EQ(t.Truncate(1h), Time::FromUTCDate(2024, 1, 2, 3));
  EXPECT_EQ(t.Truncate(24h), Time::FromUTCDate(2024, 1, 2));
  // A zero or negative duration leaves t as it is.
  EXPECT_EQ(t.Truncate(0s), t);
  EXPECT_EQ(t.Truncate(-1s), t);
  // Before the zero time Truncate still rounds down, not towards it.
  EXPECT_EQ(Time().Add(-1ns).Truncate(1s), Time().Add(-1s));
}

// ---- RFC 3339 ---------------------------------------------------------------------

TEST(Rfc3339Test, FormatTrimsFractionAndParsesBack) {
  struct Case {
    Time t;
    const char* text;
  };
  // Formatting keeps the fraction only up to its last non-zero digit, as in .12 and .000001, and
  // each text must parse back to the same instant.
  const Case cases[] = {
      {Time::FromUTCDate(2024, 1, 2, 3, 4, 5), "2024-01-02T03:04:05Z"},
      {Time::FromUTCDate(2024, 1, 2, 3, 4, 5, 123456789), "2024-01-02T03:04:05.123456789Z"},
      {Time::FromUTCDate(2024, 1, 2, 3, 4, 5, 120000000), "2024-01-02T03:04:05.12Z"},
      {Time::FromUTCDate(2024, 1, 2, 3, 4, 5, 1000), "2024-01-02T03:04:05.000001Z"},
      {Time::FromUTCDate(1999, 12, 31, 23, 59, 59, 1), "1999-12-31T23:59:59.000000001Z"},
      {Time::FromUTCDate(2000, 2, 29), "2000-02-29T00:00:00Z"},
      {Time::FromUnix(0), "1970-01-01T00:00:00Z"},
      {Time::FromUTCDate(9999, 12, 31, 23, 59, 59, 999999999), "9999-12-31T23:59:59.999999999Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRFC3339Nano(c.t), c.text);
    auto parsed = ParseRFC3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, c.t) << c.text;
  }
}

TEST(Rfc3339Test, FormatAtOffsetWritesLocalFieldsAndZone) {
  const Time t = Time::FromUTCDate(2024, 1, 2, 3, 4, 5, 500000000);
  struct Case {
    int offset;
    const char* text;
  };
  // Offsets are seconds east of UTC. -5:30 moves the local fields back across midnight to January
  // 1, and offset 0 prints Z.
  const Case cases[] = {
      {0, "2024-01-02T03:04:05.5Z"},
      {2 * 3600, "2024-01-02T05:04:05.5+02:00"},
      {-(5 * 3600 + 30 * 60), "2024-01-01T21:34:05.5-05:30"},
      {14 * 3600, "2024-01-02T17:04:05.5+14:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRFC3339NanoAt(t, c.offset), c.text);
    auto parsed = ParseRFC3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, t) << c.text;
  }
}

TEST(Rfc3339Test, ParseAcceptsEveryFractionLengthAndZoneForm) {
  const Time base = Time::FromUTCDate(2024, 6, 30, 12, 0, 0);
  struct Case {
    const char* text;
    Time want;
  };
  // Fractions of any length parse, but digits past the ninth are dropped. A comma may stand for
  // the point, lower-case z means UTC, and midnight at +12:00 is noon UTC on the day before.
  const Case cases[] = {
      {"2024-06-30T12:00:00.1Z", base.Add(100ms)},
      {"2024-06-30T12:00:00.12345Z", base.Add(123450us)},
      {"2024-06-30T12:00:00.123456789Z", base.Add(123456789ns)},
      {"2024-06-30T12:00:00.1234567891Z", base.Add(123456789ns)},  // below 1ns dropped
      {"2024-06-30T12:00:00,5Z", base.Add(500ms)},
      {"2024-06-30T12:00:00z", base},
      {"2024-06-30T14:00:00+02:00", base},
      {"2024-06-30T06:30:00-05:30", base},
      {"2024-06-30T12:00:00-00:00", base},
      {"2024-07-01T00:00:00+12:00", base},
  };
  for (const Case& c : cases) {
    auto parsed = ParseRFC3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, c.want) << c.text;
  }
}

TEST(Rfc3339Test, ParseRejectsMalformedInputWithGoTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Syntax errors name the layout, the unparsed rest of the input and the layout element that was
  // expected. Range errors and trailing text name only the input. The quoted input shows a double
  // quote as \" and bytes such as 0xff and newline as \x escapes.
  const Case cases[] = {
      {"x",
       R"(parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006")"},
      {"",
       R"(parsing time "" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "2006")"},
      {"2024/01/02T03:04:05Z",
       R"(parsing time "2024/01/02T03:04:05Z" as "2006-01-02T15:04:05Z07:00": cannot parse "/01/02T03:04:05Z" as "-")"},
      {"2024-1-02T03:04:05Z",
       R"(parsing time "2024-1-02T03:04:05Z" as "2006-01-02T15:04:05Z07:00": cannot parse "1-02T03:04:05Z" as "01")"},
      {"2024-01-02 03:04:05Z",
       R"(parsing time "2024-01-02 03:04:05Z" as "2006-01-02T15:04:05Z07:00": cannot parse " 03:04:05Z" as "T")"},
      {"2024-01-02T3:04:05Z",
       R"(parsing time "2024-01-02T3:04:05Z" as "2006-01-02T15:04:05Z07:00": cannot parse "3:04:05Z" as "15")"},
      {"2024-01-02T03:04:05",
       R"(parsing time "2024-01-02T03:04:05" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
      {"2024-01-02T03:04:05.Z",
       R"(parsing time "2024-01-02T03:04:05.Z" as "2006-01-02T15:04:05Z07:00": cannot parse ".Z" as "Z07:00")"},
      {"2024-01-02T03:04:05+0200",
       R"(parsing time "2024-01-02T03:04:05+0200" as "2006-01-02T15:04:05Z07:00": cannot parse "+0200" as "Z07:00")"},
      {"2024-01-02T03:04:05Zjunk", R"(parsing time "2024-01-02T03:04:05Zjunk": extra text: "junk")"},
      {"2024-13-02T03:04:05Z", R"(parsing time "2024-13-02T03:04:05Z": month out of range)"},
      {"2023-02-29T03:04:05Z", R"(parsing time "2023-02-29T03:04:05Z": day out of range)"},
      {"2024-01-00T03:04:05Z", R"(parsing time "2024-01-00T03:04:05Z": day out of range)"},
      {"2024-01-02T24:00:00Z", R"(parsing time "2024-01-02T24:00:00Z": hour out of range)"},
      {"2024-01-02T03:60:00Z", R"(parsing time "2024-01-02T03:60:00Z": minute out of range)"},
      {"2024-01-02T03:04:60Z", R"(parsing time "2024-01-02T03:04:60Z": second out of range)"},
      {"2024-01-02T03:04:05+24:00",
       R"(parsing time "2024-01-02T03:04:05+24:00": time zone offset hour out of range)"},
      {"2024-01-02T03:04:05+01:60",
       R"(parsing time "2024-01-02T03:04:05+01:60": time zone offset minute out of range)"},
      {"\xff\"\n", R"(parsing time "\xff\"\x0a" as "2006-01-02T15:04:05Z07:00": cannot parse "\xff\"\x0a" as "2006")"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseRFC3339(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().message(), c.error);
    // Every rejection carries kind kInvalidArgument.
    EXPECT_EQ(parsed.error().kind(), ErrorKind::kInvalidArgument);
  }
}

TEST(Rfc3339Test, FormatValuePrintsTheNanoForm) {
  const Time t = Time::FromUTCDate(2024, 1, 2, 3, 4, 5, 60000000);
  // %v and %q print the RFC 3339 nano form with its trimmed fraction, and %q adds double quotes.
  EXPECT_EQ(Sprintf("at %v", t), "at 2024-01-02T03:04:05.06Z");
  EXPECT_EQ(Sprintf("%q", t), "\"2024-01-02T03:04:05.06Z\"");
}

// ---- local zone -------------------------------------------------------------------

class LocalZoneTest : public ::testing::Test {
 protected:
  // Clears any pinned offset so a failing test cannot leave later tests on a fixed zone.
  void TearDown() override { SetLocalZoneForTest(std::nullopt); }
};

TEST_F(LocalZoneTest, PinnedZoneOverridesTheSystemUntilCleared) {
  const Time t = Time::FromUTCDate(2024, 7, 1);
  // Pins the local zone at -3:30, which is -12600 s, so 2024-07-01 00:00 UTC reads as June 30,
  // 20:30 local time.
  SetLocalZoneForTest(-(3 * 3600 + 30 * 60));
  EXPECT_EQ(LocalOffsetAt(t), -(3 * 3600 + 30 * 60));
  EXPECT_EQ(FormatRFC3339NanoAt(t, LocalOffsetAt(t)), "2024-06-30T20:30:00-03:30");
  SetLocalZoneForTest(0);
  EXPECT_EQ(LocalOffsetAt(t), 0);
  SetLocalZoneForTest(std::nullopt);
  // Back on the system zone: some real offset within the world's range.
  // Instants the OS cannot convert (before 1601 or after 30827 on Windows,
  // beyond the C library's years) still give a sane offset.
  for (Time at : {t, Time(), Time::FromUTCDate(40000, 1, 1)}) {
    int offset = LocalOffsetAt(at);
    EXPECT_LE(std::abs(offset), 15 * 3600) << FormatRFC3339Nano(at);
  }
  // The test requires the system offset in 2024 to be a whole number of quarter hours, 900 s each.
  EXPECT_EQ(LocalOffsetAt(t) % 900, 0);
}

#ifndef _WIN32
TEST_F(LocalZoneTest, SystemZoneFollowsDaylightSavingRules) {
  // TZ is saved here and restored at the end, with tzset after each change, so later tests see the
  // original system zone.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  // A POSIX TZ rule: UTC-5 as standard time and UTC-4 as daylight time from the second Sunday of
  // March to the first Sunday of November.
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  tzset();
  EXPECT_EQ(LocalOffsetAt(Time::FromUTCDate(2024, 1, 15)), -5 * 3600);
  EXPECT_EQ(LocalOffsetAt(Time::FromUTCDate(2024, 7, 15)), -4 * 3600);
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
#endif

}  // namespace
}  // namespace orvane::base
