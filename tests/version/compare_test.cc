#include <gtest/gtest.h>

#include "version/compare.h"

namespace orvane::version {
namespace {

TEST(CompareTest, OrdersVersionTexts) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {
      {"", "", 0},
      {"2.3.4", "2.3.4", 0},
      {"2.3.4", "2.5.0", -1},
      {"2.3.10", "2.3.9", 1},
      {"2.3", "2.3.0", -1},  // "." against an empty prefix
      {"2.3.4", "2.3.4-dev20240102", -1},
      {"unknown", "1.2.3", 1},
      {"1.2.3", "unknown", -1},
      {"1.02.3", "1.2.3", 0},
      {"1.2.3-pre", "1.2.3-rc", -1},
      {"1.77.0-t0123abcde-g0123abcde", "1.77.0-t0123abcde-g0123abcdf", -1},
      {"", "0", 0},  // an empty number reads as 0
      {"", "a", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(Compare(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

// Version texts come from the network: numbers that do not fit 64 bits or are
// written with non-ASCII digits must be ordered, not end the program.
TEST(CompareTest, OrdersNumbersBeyondSixtyFourBitsAndNonAsciiDigits) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {
      {"1.18446744073709551615", "1.18446744073709551616", -1},  // max uint64 vs one more
      {"1.99999999999999999999999", "1.99999999999999999999998", 1},
      {"1.00000000000000000000000000007", "1.7", 0},  // long only by leading zeros
      {"1.99999999999999999999999", "1.99999999999999999999999", 0},
      {"1.\xd9\xa3", "1.999", 1},            // Arabic-Indic three is above any ASCII run
      {"1.\xd9\xa3", "1.\xd9\xa4", -1},      // two non-ASCII runs compare by bytes
      {"1.\xd9\xa3.0", "1.\xd9\xa3.0", 0},
      {"1.\xc2\xb2", "1.2", 1},              // superscript two is a number character
      {"1.\xff", "1.\xfe", 1},               // invalid UTF-8 compares as text
      {"2.\xe2\x85\xab", "2.12", 1},         // Roman numeral twelve
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(Compare(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace orvane::version
