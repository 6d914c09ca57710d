#include "net/ovhttpproxy/rate_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fake_clock.h"
#include "envknob/env.h"

namespace orvane::ovhttpproxy {
namespace {

struct Lines {
  std::vector<std::string> got;
  base::Logf Logf() {
    return [this](const base::LogLine& l) { got.emplace_back(l.text); };
  }
};

base::Logf Limited(Lines& lines, base::FakeClock& clock, int max_formats = kRateLimitMaxFormats) {
  return RateLimitedFnWithClock(lines.Logf(), kRateLimitInterval, kRateLimitBurst, max_formats, clock);
}

// Two lines, the warning after the second, then silence until the bucket is
// full again (one token per 10 minutes: 20 minutes), then the count of what
// was dropped before the next line.
TEST(RateLimitTest, BurstWarnsThenDropsUntilFullAndReportsTheDropped) {
  base::FakeClock clock;
  Lines lines;
  auto logf = Limited(lines, clock);
  for (int i = 1; i <= 5; ++i) base::Log(logf, "winhttp: Open: %v", i);
  clock.Advance(10min);
  base::Log(logf, "winhttp: Open: %v", 6);  // one token back: still blocked
  clock.Advance(10min);
  base::Log(logf, "winhttp: Open: %v", 7);
  std::vector<std::string> want = {
      "winhttp: Open: 1",
      "winhttp: Open: 2",
      "[RATELIMIT] format(\"winhttp: Open: %v\")",
      "[RATELIMIT] format(\"winhttp: Open: %v\") (4 dropped)",
      "winhttp: Open: 7",
  };
  EXPECT_EQ(lines.got, want);
}

TEST(RateLimitTest, FormatsHaveTheirOwnBucketsAndSomeAreNeverLimited) {
  base::FakeClock clock;
  Lines lines;
  auto logf = Limited(lines, clock);
  for (int i = 0; i < 3; ++i) {
    base::Log(logf, "a %d", i);
    base::Log(logf, "diag: b %d", i);
  }
  std::vector<std::string> want = {"a 0", "diag: b 0", "a 1", "[RATELIMIT] format(\"a %d\")", "diag: b 1",
                                   "diag: b 2"};
  EXPECT_EQ(lines.got, want);
}

// With room for two formats, a third one pushes out the least recently used,
// which then starts again with a full bucket.
TEST(RateLimitTest, LeastRecentlyUsedFormatIsForgotten) {
  base::FakeClock clock;
  Lines lines;
  auto logf = Limited(lines, clock, /*max_formats=*/2);
  base::Log(logf, "x");
  base::Log(logf, "x");  // x is now blocked
  base::Log(logf, "y");
  base::Log(logf, "z");  // forgets x
  lines.got.clear();
  base::Log(logf, "x");
  EXPECT_EQ(lines.got, std::vector<std::string>{"x"});
}

TEST(RateLimitTest, DebugKnobAllTurnsLimitingOff) {
  ASSERT_FALSE(envknob::Setenv("OV_DEBUG_LOG_RATE", "all"));
  base::FakeClock clock;
  Lines lines;
  auto logf = Limited(lines, clock);
  ASSERT_FALSE(envknob::Unsetenv("OV_DEBUG_LOG_RATE"));
  for (int i = 0; i < 4; ++i) base::Log(logf, "line");
  EXPECT_EQ(lines.got.size(), 4u);
}

}  // namespace
}  // namespace orvane::ovhttpproxy
