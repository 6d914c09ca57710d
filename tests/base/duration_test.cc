/*
 * Checks FormatDuration and ParseDuration against the duration text of Go's time package: output
 * texts, accepted inputs, error messages and error kind. It also checks that formatting and then
 * parsing returns the same count. kMin and kMax, the int64 nanosecond limits, cover both ends.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::base {
namespace {

constexpr Duration kMin = Duration(std::numeric_limits<int64_t>::min());
constexpr Duration kMax = Duration(std::numeric_limits<int64_t>::max());

// Units step with magnitude: under 1us prints ns, under 1ms µs, under 1s ms, and anything larger
// prints h, m and s with zero fields kept, so 1h prints 1h0m0s. kMax is 9223372036.854775807s,
// which splits into 2562047h, 47m and 16.854775807s.
TEST(DurationTest, FormatMatchesGoDurationString) {
  const struct {
    Duration d;
    const char* want;
  } cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1us, "1\u00b5s"},
      {1100ns, "1.1\u00b5s"},
      {150ms, "150ms"},
      {1500us, "1.5ms"},
      {1s, "1s"},
      {1500ms, "1.5s"},
      {65s, "1m5s"},
      {1h, "1h0m0s"},
      {2h + 3s, "2h0m3s"},
      {1min + 1ns, "1m0.000000001s"},
      {-1500ms, "-1.5s"},
      {-1ns, "-1ns"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDuration(c.d), c.want) << c.d.count();
  }
}

// The sign is optional, as is the fraction on either side of the point, a bare 0 needs no unit,
// terms are added up, and both micro characters mean microseconds.
TEST(DurationTest, ParseAcceptsGoSyntax) {
  const struct {
    const char* text;
    Duration want;
  } cases[] = {
      {"0", 0ns},
      {"-0", 0ns},
      {"+0", 0ns},
      {"300ms", 300ms},
      {"1h30m", 90min},
      {"-1.5h", -90min},
      {"2h45m0.5s", 2h + 45min + 500ms},
      {"1\u00b5s", 1us},  // micro sign
      {"1\u03bcs", 1us},  // Greek mu
      {"1us", 1us},
      {"+5s", 5s},
      {".5s", 500ms},
      {"5.s", 5s},
      {"1.000000001s", 1s + 1ns},
      {"1h1m1s1ms1us1ns", 1h + 1min + 1s + 1ms + 1us + 1ns},
      {"9223372036854775807ns", kMax},
      {"-9223372036854775808ns", kMin},
      // Long fractions do not overflow.
      {"1.0000000000000000000000000s", 1s},
  };
  for (const auto& c : cases) {
    Result<Duration> got = ParseDuration(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message();
    EXPECT_EQ(got->count(), c.want.count()) << c.text;
  }
}

// Every failure carries kInvalidArgument. A number too big for its unit is invalid rather than of
// unknown unit: 3000000h is 1.08e19ns, past the int64 limit near 9.22e18.
TEST(DurationTest, ParseErrorsUseGoTexts) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"abc", R"(time: invalid duration "abc")"},
      {"5", R"(time: missing unit in duration "5")"},
      {"1s5", R"(time: missing unit in duration "1s5")"},
      {"", R"(time: invalid duration "")"},
      {"-", R"(time: invalid duration "-")"},
      {".s", R"(time: invalid duration ".s")"},
      {"1.2.3s", R"(time: missing unit in duration "1.2.3s")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"99999999999999999999s", R"(time: invalid duration "99999999999999999999s")"},
      // Non-ASCII bytes are shown as \x escapes, as the time package does.
      {"1\u00b5", R"(time: unknown unit "\xc2\xb5" in duration "1\xc2\xb5")"},
      {"1\"s\"", R"(time: unknown unit "\"s\"" in duration "1\"s\"")"},
  };
  for (const auto& c : cases) {
    Result<Duration> got = ParseDuration(c.text);
    ASSERT_FALSE(got.has_value()) << c.text << " parsed as " << got->count();
    EXPECT_EQ(got.error().message(), c.want);
    EXPECT_EQ(got.error().kind(), ErrorKind::kInvalidArgument);
  }
}

TEST(DurationTest, ParseRejectsSumThatWrapsPastSixtyFourBits) {
  // Each term alone is 1<<63 ns; an unsigned sum would wrap to zero.
  Result<Duration> got = ParseDuration("9223372036854775808ns9223372036854775808ns");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(),
            R"(time: invalid duration "9223372036854775808ns9223372036854775808ns")");
  // Here the magnitude is 2^63+1ns, one past the negative limit, so parsing fails though each term
  // fits on its own.
  EXPECT_FALSE(ParseDuration("-9223372036854775808ns1ns").has_value());
}

// Each value goes through FormatDuration and back through ParseDuration, and the count must come
// back exactly, including 25h+1ns and both limits.
TEST(DurationTest, FormattedTextParsesBack) {
  const Duration values[] = {0ns, 1ns, 1us + 1ns, 150ms, 1500ms, 65s, 2h + 3s,
                             -90min, 25h + 1ns, kMax, kMin};
  for (Duration d : values) {
    Result<Duration> back = ParseDuration(FormatDuration(d));
    ASSERT_TRUE(back.has_value()) << FormatDuration(d);
    EXPECT_EQ(back->count(), d.count()) << FormatDuration(d);
  }
}

}  // namespace
}  // namespace orvane::base
