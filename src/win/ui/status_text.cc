/*
 * Turns byte counts and the time left until an expiry into short texts for the menu's status rows.
 * beautifyBytes divides by 1024 until the value fits a unit, and formatShort trims the decimal.
 * getDurationString uses a clock form when the expiry is less than a day away and a calendar
 * difference otherwise, with local offsets taken from base.
 */
#include "win/ui/status_text.h"

#include "base/format.h"

namespace orvane::ui {
namespace {

// The singular is used only for exactly 1; 0 and negative counts take the plural.
std::string unit(int64_t n, const char* singular, const char* plural) {
  return base::Sprintf("%d %s", n, n == 1 ? singular : plural);
}

// "%.1f" without trailing zeros, then without a trailing point.
std::string formatShort(double x) {
  // Example: 1.5 stays "1.5", 3.0 becomes "3." and then "3", and 0.0 becomes "0". A comma used as
  // the decimal separator is stripped the same way.
  std::string s = base::Sprintf("%.1f", x);
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && (s.back() == '.' || s.back() == ',')) s.pop_back();
  return s;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month is 1-based, and only February of a leap year differs from the table.
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::string beautifyBytes(int64_t n) {
  double x = static_cast<double>(n);
  // Example: 1048575 divides once to 1023.999, which passes the KB test but prints as 1024KB
  // because rounding happens after the test.
  for (const char* u : {"B", "KB", "MB", "GB", "TB"}) {
    if (x < 1024) return formatShort(x) + u;
    x /= 1024;
  }
  return formatShort(x) + "PB";
}

std::string getDurationString(base::Time now, base::Time expiry) {
  base::Duration d = expiry.Sub(now);
  if (d < base::Duration::zero()) return "";
  int64_t hours = std::chrono::duration_cast<std::chrono::hours>(d).count();
  // The clock form is used only while the expiry comes before the same wall-clock time tomorrow.
  // Example: 24.5 hours with no offset change falls through to the calendar form, "1 day, 0
  // hours".
  if (hours < 25) {
    // The same wall-clock time tomorrow, across a change of the UTC offset.
    base::Time tomorrow = now.Add(std::chrono::hours(24));
    tomorrow = tomorrow.Add(std::chrono::seconds(base::LocalOffsetAt(now) - base::LocalOffsetAt(tomorrow)));
    if (tomorrow.After(expiry)) {
      int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count();
      if (hours < 1) {
        int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count() % 60;
        if (minutes < 1) return unit(seconds, "second", "seconds");
        return unit(minutes, "minute", "minutes") + ", " + unit(seconds, "second", "seconds");
      }
      return unit(hours, "hour", "hours") + ", " + unit(minutes % 60, "minute", "minutes");
    }
  }
  // A calendar difference, both ends in now's zone.
  const int zone = base::LocalOffsetAt(now);
  base::Time::Civil a = now.CivilAt(zone);
  base::Time::Civil b = expiry.CivilAt(zone);
  int years = b.year - a.year;
  int months = b.month - a.month;
  int days = b.day - a.day;
  int hrs = b.hour - a.hour;
  int mins = b.minute - a.minute;
  int secs = b.second - a.second;
  // Seconds and minutes are never shown; they only borrow from the unit above. Example: from Jan
  // 31 10:00 to Mar 2 09:00, hours -1 becomes 23 and days 2-31-1 = -30. Adding January's 31 days
  // gives 1, and months go from 2 to 1, so the text is "1 month, 1 day".
  if (secs < 0) --mins;
  if (mins < 0) --hrs;
  if (hrs < 0) {
    hrs += 24;
    --days;
  }
  if (days < 0) {
    days += daysIn(a.year, a.month);
    --months;
  }
  if (months < 0) {
    months += 12;
    --years;
  }
  if (years >= 1) {
    return unit(years, "year", "years") + ", " + unit(months, "month", "months") + ", " + unit(days, "day", "days");
  }
  if (months >= 1) return unit(months, "month", "months") + ", " + unit(days, "day", "days");
  return unit(days, "day", "days") + ", " + unit(hrs, "hour", "hours");
}

}  // namespace orvane::ui
