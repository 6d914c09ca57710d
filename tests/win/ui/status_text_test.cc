#include "win/ui/status_text.h"

#include <gtest/gtest.h>

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;

TEST(BeautifyBytesTest, OneDecimalWithoutTrailingZeros) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0B"},           {100, "100B"},        {1023, "1023B"},
      {1024, "1KB"},       {1536, "1.5KB"},      {1048575, "1024KB"},
      {1048576, "1MB"},    {5LL << 40, "5TB"},   {3LL << 50, "3PB"},
  };
  for (auto [n, want] : cases) EXPECT_EQ(beautifyBytes(n), want) << n;
}

class DurationStringTest : public ::testing::Test {
 protected:
  void SetUp() override { base::SetLocalZoneForTest(0); }
  void TearDown() override { base::SetLocalZoneForTest(std::nullopt); }
};

TEST_F(DurationStringTest, Table) {
  const base::Time now = base::Time::FromUTCDate(2026, 3, 10, 12, 0, 0);
  const std::pair<base::Time, const char*> cases[] = {
      {now.Add(45s), "45 seconds"},
      {now.Add(1s), "1 second"},
      {now.Add(90s), "1 minute, 30 seconds"},
      {now.Add(2h + 30min), "2 hours, 30 minutes"},
      {now.Add(1h + 1min), "1 hour, 1 minute"},
      {now.Add(72h + 4h), "3 days, 4 hours"},
      {now.Add(24h + 30min), "1 day, 0 hours"},
      {base::Time::FromUTCDate(2027, 5, 10, 12, 0, 0), "1 year, 2 months, 0 days"},
      {base::Time::FromUTCDate(2026, 4, 12, 12, 0, 0), "1 month, 2 days"},
      {now.Add(-1s), ""},
  };
  for (auto [expiry, want] : cases) EXPECT_EQ(getDurationString(now, expiry), want) << base::FormatRFC3339Nano(expiry);
}

TEST_F(DurationStringTest, BorrowsAcrossMonthEnd) {
  // From January 31 to March 1: one month, and the days borrowed from January.
  const base::Time now = base::Time::FromUTCDate(2026, 1, 31, 10, 0, 0);
  EXPECT_EQ(getDurationString(now, base::Time::FromUTCDate(2026, 3, 1, 9, 0, 0)), "1 month, 0 days");
}

TEST_F(DurationStringTest, SameWallClockTomorrowAcrossAnOffsetChange) {
  // Within 25 hours the hour form is used only until the same wall-clock
  // time tomorrow; past it the calendar form follows.
  const base::Time now = base::Time::FromUTCDate(2026, 3, 10, 12, 0, 0);
  EXPECT_EQ(getDurationString(now, now.Add(23h + 59min)), "23 hours, 59 minutes");
  EXPECT_EQ(getDurationString(now, now.Add(24h + 10min)), "1 day, 0 hours");
}

}  // namespace
}  // namespace orvane::ui
