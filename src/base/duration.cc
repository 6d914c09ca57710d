#include "base/duration.h"
#include "base/time_quote.h"

#include <array>
#include <cstdint>
#include <limits>

namespace orvane::base {

namespace {

constexpr uint64_t kNanosecond = 1;
constexpr uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr uint64_t kSecond = 1000 * kMillisecond;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;
// 1<<63: the magnitude of the most negative duration.
constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;

// The buffer is filled from the end, as the digits come out lowest first.
struct Backwards {
  std::array<char, 32> buf;
  size_t w = buf.size();
  void Put(char c) { buf[--w] = c; }
  void Put(std::string_view s) {
    for (size_t i = s.size(); i > 0; --i) Put(s[i - 1]);
  }
  std::string str() const { return std::string(buf.data() + w, buf.size() - w); }
};

// Writes the `prec` low decimal digits of v as a fraction, leaving out
// trailing zeros (and the point when all are zero); returns v without them.
uint64_t PutFraction(Backwards& b, uint64_t v, int prec) {
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) b.Put(static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) b.Put('.');
  return v;
}

void PutInt(Backwards& b, uint64_t v) {
  if (v == 0) {
    b.Put('0');
    return;
  }
  while (v > 0) {
    b.Put(static_cast<char>('0' + v % 10));
    v /= 10;
  }
}


Error InvalidDuration(std::string_view orig) {
  return Error("time: invalid duration " + internal::QuoteForTimeError(orig), ErrorKind::kInvalidArgument);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Consumes leading digits; fails when the number passes 1<<63.
bool LeadingInt(std::string_view& s, uint64_t& x) {
  x = 0;
  size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (x > kMaxMagnitude / 10) return false;
    x = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (x > kMaxMagnitude) return false;
  }
  s.remove_prefix(i);
  return true;
}

// Consumes leading fraction digits; digits past what fits are dropped, as
// they cannot change the result by a whole nanosecond.
uint64_t LeadingFraction(std::string_view& s, double& scale) {
  uint64_t x = 0;
  scale = 1;
  bool overflow = false;
  size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (overflow) continue;
    if (x > (kMaxMagnitude - 1) / 10) {
      overflow = true;
      continue;
    }
    const uint64_t y = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (y > kMaxMagnitude) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
  return x;
}

bool UnitScale(std::string_view unit, uint64_t& scale) {
  struct Unit {
    std::string_view name;
    uint64_t scale;
  };
  static constexpr Unit kUnits[] = {
      {"ns", kNanosecond}, {"us", kMicrosecond},
      {"\xC2\xB5s", kMicrosecond},  // U+00B5 micro sign
      {"\xCE\xBCs", kMicrosecond},  // U+03BC Greek small letter mu
      {"ms", kMillisecond}, {"s", kSecond}, {"m", kMinute}, {"h", kHour},
  };
  for (const Unit& u : kUnits) {
    if (u.name == unit) {
      scale = u.scale;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string FormatDuration(Duration d) {
  Backwards b;
  const int64_t n = d.count();
  const bool neg = n < 0;
  uint64_t u = static_cast<uint64_t>(n);
  if (neg) u = 0 - u;
  if (u < kSecond) {
    // Below a second the unit is the largest that keeps the value >= 1.
    b.Put('s');
    if (u == 0) return "0s";
    int prec;
    if (u < kMicrosecond) {
      prec = 0;
      b.Put('n');
    } else if (u < kMillisecond) {
      prec = 3;
      b.Put("\xC2\xB5");  // µ
    } else {
      prec = 6;
      b.Put('m');
    }
    u = PutFraction(b, u, prec);
    PutInt(b, u);
  } else {
    b.Put('s');
    u = PutFraction(b, u, 9);
    PutInt(b, u % 60);
    u /= 60;
    if (u > 0) {
      b.Put('m');
      PutInt(b, u % 60);
      u /= 60;
      if (u > 0) {
        b.Put('h');
        PutInt(b, u);
      }
    }
  }
  if (neg) b.Put('-');
  return b.str();
}

Result<Duration> ParseDuration(std::string_view text) {
  const std::string_view orig = text;
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration(0);
  if (s.empty()) return Fail(InvalidDuration(orig));
  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || IsDigit(s[0]))) return Fail(InvalidDuration(orig));
    const size_t before_int = s.size();
    uint64_t v;
    if (!LeadingInt(s, v)) return Fail(InvalidDuration(orig));
    const bool pre = before_int != s.size();
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      const size_t before_frac = s.size();
      f = LeadingFraction(s, scale);
      post = before_frac != s.size();
    }
    if (!pre && !post) return Fail(InvalidDuration(orig));

    size_t i = 0;
    while (i < s.size() && !(s[i] == '.' || IsDigit(s[i]))) ++i;
    if (i == 0) {
      return Fail(Error("time: missing unit in duration " + internal::QuoteForTimeError(orig),
                        ErrorKind::kInvalidArgument));
    }
    const std::string_view unit_text = s.substr(0, i);
    s.remove_prefix(i);
    uint64_t unit;
    if (!UnitScale(unit_text, unit)) {
      return Fail(Error("time: unknown unit " + internal::QuoteForTimeError(unit_text) + " in duration " +
                            internal::QuoteForTimeError(orig),
                        ErrorKind::kInvalidArgument));
    }
    if (v > kMaxMagnitude / unit) return Fail(InvalidDuration(orig));
    v *= unit;
    if (f > 0) {
      // A double is exact enough here: the fraction of the largest unit
      // (an hour) is at most 3.6e12 ns.
      v += static_cast<uint64_t>(static_cast<double>(f) *
                                 (static_cast<double>(unit) / scale));
      if (v > kMaxMagnitude) return Fail(InvalidDuration(orig));
    }
    // Checked before adding: two terms of 1<<63 would wrap to zero.
    if (v > kMaxMagnitude - total) return Fail(InvalidDuration(orig));
    total += v;
  }
  if (neg) return Duration(static_cast<int64_t>(0 - total));
  if (total > kMaxMagnitude - 1) return Fail(InvalidDuration(orig));
  return Duration(static_cast<int64_t>(total));
}

namespace internal {

// The time package's own quoting for error texts: non-ASCII and control
// bytes become \xNN, quote and backslash are escaped.
std::string QuoteForTimeError(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x80 || c < ' ') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace internal

}  // namespace orvane::base
