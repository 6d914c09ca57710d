/*
 * Applies private-cache rules as pure functions of header fields and times. ParseCacheControl
 * folds every Cache-Control value into one CacheControl, and ParseHttpDate recognises three
 * fixed-layout date forms. Decide combines them to compare a freshness lifetime with the current
 * age. Storable gates what the cache writes, and Refresh merges a 304's header into the stored
 * one. FormatHttpDate produces the IMF-fixdate form that ParseHttpDate reads.
 */
#include "net/httpcache/freshness.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>

#include "base/strings.h"

namespace orvane::httpcache {
namespace {

using namespace std::chrono_literals;
using base::EqualFoldAscii;
using net::http::Header;

// Non-negative decimal seconds; nullopt when malformed. Huge values saturate.
std::optional<int64_t> ParseSeconds(std::string_view s) {
  s = base::Trim(s, base::kSpaceAndTab);
  // Tolerates a quoted value such as "60", which becomes 60.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Twelve digits top out at 999999999999, which is below 2^40, so from_chars cannot overflow.
  // Longer values saturate at 2^40 seconds, about 34,800 years.
  if (s.size() > 12) return int64_t{1} << 40;
  int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

int MonthIndex(std::string_view m) {
  for (size_t i = 0; i < kMonths.size(); ++i) {
    // Matching is case-sensitive; an unknown name gives 0, which Make rejects.
    if (m == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool Digits(std::string_view s, int& out) {
  // At most four digits, enough for a year and well inside int.
  if (s.empty() || s.size() > 4) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

bool ParseClock(std::string_view s, int& h, int& m, int& sec) {
  // Expects "HH:MM:SS"; a seconds value of 60 is accepted for a leap second.
  return s.size() == 8 && s[2] == ':' && s[5] == ':' && Digits(s.substr(0, 2), h) && Digits(s.substr(3, 2), m) &&
         Digits(s.substr(6, 2), sec) && h < 24 && m < 60 && sec < 61;
}

std::optional<base::Time> Make(int year, int month, int day, int h, int m, int s) {
  // Only a coarse range check happens here.
  if (month < 1 || day < 1 || day > 31) return std::nullopt;
  return base::Time::FromUTCDate(year, month, day, h, m, s);
}

}  // namespace

CacheControl ParseCacheControl(const Header& header) {
  CacheControl cc;
  for (const std::string& value : header.Values("Cache-Control")) {
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      // For "max-age=60, no-cache" the first part gives name "max-age" and arg "60"; the second
      // gives name "no-cache" with an empty arg.
      std::string_view part = base::Trim(rest.substr(0, comma), base::kSpaceAndTab);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      size_t eq = part.find('=');
      std::string_view name = base::Trim(part.substr(0, eq), base::kSpaceAndTab);
      std::string_view arg = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
      if (EqualFoldAscii(name, "no-store")) {
        cc.no_store = true;
      } else if (EqualFoldAscii(name, "no-cache")) {
        cc.no_cache = true;
      } else if (EqualFoldAscii(name, "must-revalidate")) {
        cc.must_revalidate = true;
      } else if (EqualFoldAscii(name, "max-age")) {
        // A malformed max-age makes the response stale rather than fresh forever.
        int64_t v = ParseSeconds(arg).value_or(0);
        // Several max-age directives keep the smallest: 60 and 30 give 30.
        cc.max_age = cc.max_age ? std::min(*cc.max_age, v) : v;
      }
    }
  }
  if (header.HasToken("Pragma", "no-cache") && !header.Has("Cache-Control")) cc.no_cache = true;
  return cc;
}

std::optional<base::Time> ParseHttpDate(std::string_view t) {
  int day = 0, year = 0, h = 0, m = 0, s = 0;
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
  if (t.size() == 29 && t[3] == ',' && t[4] == ' ' && t[7] == ' ' && t[11] == ' ' && t[16] == ' ' &&
      t.substr(25) == " GMT") {
    // In "Sun, 06 Nov 1994 08:49:37 GMT" the day is at 5, the month at 8, the year at 12 and the
    // clock at 17. The weekday is not checked.
    if (!Digits(t.substr(5, 2), day) || !Digits(t.substr(12, 4), year) || !ParseClock(t.substr(17, 8), h, m, s)) {
      return std::nullopt;
    }
    return Make(year, MonthIndex(t.substr(8, 3)), day, h, m, s);
  }
  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
  if (size_t comma = t.find(", "); comma != std::string_view::npos && comma >= 6 && t.size() == comma + 24 &&
                                   t[comma + 4] == '-' && t[comma + 8] == '-' && t.substr(comma + 20) == " GMT") {
    std::string_view d = t.substr(comma + 2);
    if (!Digits(d.substr(0, 2), day) || !Digits(d.substr(7, 2), year) || !ParseClock(d.substr(10, 8), h, m, s)) {
      return std::nullopt;
    }
    // Two-digit years pivot at 70: 94 gives 1994, and 69 gives 2069.
    year += year < 70 ? 2000 : 1900;
    return Make(year, MonthIndex(d.substr(3, 3)), day, h, m, s);
  }
  // asctime: "Sun Nov  6 08:49:37 1994"
  if (t.size() == 24 && t[3] == ' ' && t[7] == ' ' && t[10] == ' ' && t[19] == ' ') {
    // asctime pads a one-digit day with a space, so " 6" is trimmed to "6".
    std::string_view d = base::Trim(t.substr(8, 2), base::kSpaceAndTab);
    if (!Digits(d, day) || !ParseClock(t.substr(11, 8), h, m, s) || !Digits(t.substr(20, 4), year)) {
      return std::nullopt;
    }
    return Make(year, MonthIndex(t.substr(4, 3)), day, h, m, s);
  }
  return std::nullopt;
}

std::string FormatHttpDate(base::Time t) {
  int64_t secs = t.Unix();
  // Floor division keeps the time of day non-negative: secs -1 gives days -1 and rem 86399, which
  // is 23:59:59.
  int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  int64_t rem = secs - days * 86400;
  // Civil date from days since the epoch (Howard Hinnant's algorithm).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // Months are counted from March so the leap day ends the year. For secs 0: z 719468, era 4, doe
  // 135080, yoe 369, doy 306, mp 10, d 1, mo 1, then the year goes from 1969 to 1970.
  int64_t mo = mp < 10 ? mp + 3 : mp - 9;
  if (mo <= 2) ++y;
  // days % 7 can be negative before the epoch; adding 7 keeps the index in 0..6. Days 0 gives 4,
  // which is "Thu".
  int64_t wd = ((days % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", std::string(kDays[wd]).c_str(),
                static_cast<int>(d), std::string(kMonths[mo - 1]).c_str(), static_cast<int>(y),
                static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
  return buf;
}

bool Storable(int status_code, const Header& header) {
  if (status_code != 200) return false;
  if (ParseCacheControl(header).no_store) return false;
  for (const std::string& v : header.Values("Vary")) {
    // Vary: * can never match a later request, so such a response is not stored.
    if (base::Trim(v, base::kSpaceAndTab) == "*") return false;
  }
  return true;
}

Reuse Decide(const Header& stored, base::Time received, base::Time now) {
  CacheControl cc = ParseCacheControl(stored);
  // no-cache or no-store forces revalidation whatever the lifetime.
  if (cc.no_cache || cc.no_store) return Reuse::kRevalidate;
  std::optional<base::Time> date = ParseHttpDate(stored.Get("Date"));
  // Without a parsable Date the local receive time stands in as the origin date.
  base::Time origin_date = date.value_or(received);

  base::Duration lifetime{};
  if (cc.max_age) {
    lifetime = std::chrono::seconds(*cc.max_age);
  } else if (stored.Has("Expires")) {
    // An unparsable Expires (such as "0") means already expired.
    if (auto expires = ParseHttpDate(stored.Get("Expires"))) lifetime = expires->Sub(origin_date);
  } else if (auto modified = ParseHttpDate(stored.Get("Last-Modified"))) {
    // The heuristic gives a tenth of the age at the origin date. Last modified 10 days before Date
    // gives 1 day; a Last-Modified after Date gives a negative lifetime, which is stale.
    lifetime = origin_date.Sub(*modified) / 10;
  }

  base::Duration apparent = std::max(base::Duration{}, received.Sub(origin_date));
  base::Duration corrected = std::chrono::seconds(ParseSeconds(stored.Get("Age")).value_or(0));
  // Age is the larger of apparent age and the Age field, plus time since receipt. Date 10:00:00,
  // received 10:00:05 and Age 30 give 30 s; at now 10:01:05 that becomes 90 s, so max-age=60
  // revalidates.
  base::Duration age = std::max(apparent, corrected) + std::max(base::Duration{}, now.Sub(received));
  // The comparison is strict: a zero lifetime, or an age equal to it, revalidates.
  return lifetime > age ? Reuse::kFresh : Reuse::kRevalidate;
}

Header Refresh(const Header& stored, const Header& not_modified) {
  static constexpr std::array<std::string_view, 6> kFraming = {"Content-Length", "Transfer-Encoding", "Connection",
                                                               "Keep-Alive",     "Content-Encoding",  "Content-Range"};
  Header out = stored;
  std::vector<std::string> replaced;
  for (const auto& [name, value] : not_modified.fields()) {
    // Framing fields describe the 304's own transfer, not the stored body, so they never replace
    // stored ones.
    bool framing = std::any_of(kFraming.begin(), kFraming.end(), [&](std::string_view f) { return EqualFoldAscii(f, name); });
    if (framing) continue;
    bool first = std::none_of(replaced.begin(), replaced.end(), [&](const std::string& r) { return EqualFoldAscii(r, name); });
    // The first occurrence of a name (compared case-insensitively) deletes every stored value of
    // that name; later occurrences only append, so a 304 with two Cache-Control fields keeps both.
    if (first) {
      out.Del(name);
      replaced.push_back(name);
    }
    out.Add(name, value);
  }
  return out;
}

}  // namespace orvane::httpcache
