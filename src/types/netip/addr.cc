/*
 * Parses and prints IP addresses. ParseAddr picks IPv4 or IPv6 by whichever of '.' or ':' comes
 * first. It passes the text to ParseV4 or internal::ParseV6, which fill a zeroed byte array and
 * return an empty reason on success or a message on failure. ParseAddr wraps any message as
 * "ParseAddr(text): reason". AppendText goes the other way through AppendV4 and AppendV6, and
 * String, FormatValue and the JSON hook build on it. An Addr is 16 bytes plus a bit length of 32,
 * 128 or 0, and the zero value means no address.
 */
#include "types/netip/addr.h"

#include "types/netip/addr_parse.h"

#include "base/format.h"
#include "base/strings.h"

namespace orvane::netip {
namespace {

// Hexadecimal digit values by byte, -1 for the rest: one load per digit
// where the range tests cost three unpredictable branches.
constexpr std::array<int8_t, 256> kHexValue = [] {
  std::array<int8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(base::HexDigitValue(static_cast<char>(c)));
  return t;
}();

// Parses dotted decimal into out[0..3]; on failure returns the reason.
std::string_view ParseV4(std::string_view s, uint8_t* out) {
  int fields = 0;
  int val = 0;
  int digits = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      // A leading zero could be read as octal elsewhere; refuse it.
      if (digits == 1 && val == 0) return "IPv4 field has octet with leading zero";
      val = val * 10 + (c - '0');
      ++digits;
      // Checked after every digit, so val stays small and "256" fails on its third digit.
      if (val > 255) return "IPv4 field has value >255";
    } else if (c == '.') {
      if (digits == 0) return "IPv4 field must have at least one digit";
      // A fourth dot would start a fifth field, so "1.2.3.4.5" fails here.
      if (fields == 3) return "IPv4 address too long";
      out[fields++] = static_cast<uint8_t>(val);
      val = 0;
      digits = 0;
    } else {
      return "unexpected character";
    }
  }
  // Catches an empty text or a trailing dot such as "1.2.3.".
  if (digits == 0) return "IPv4 field must have at least one digit";
  // Fewer than three dots, as in "1.2.3", ends here.
  if (fields != 3) return "IPv4 address too short";
  out[3] = static_cast<uint8_t>(val);
  return {};
}

}  // namespace

namespace internal {

std::string_view ParseV6(std::string_view s, std::array<uint8_t, 16>& ip) {
  // ellipsis is the byte index where "::" stands, -1 until one is seen. i counts the bytes filled
  // so far, two per group.
  int ellipsis = -1;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    s.remove_prefix(2);
    // The text "::" alone is the all-zero address, relying on the caller having zeroed ip.
    if (s.empty()) return {};
  }
  int i = 0;
  while (i < 16) {
    size_t off = 0;
    uint32_t acc = 0;
    for (; off < s.size(); ++off) {
      int v = kHexValue[static_cast<unsigned char>(s[off])];
      if (v < 0) break;
      // Rejects a fifth digit before it is shifted in, so acc stays within 16 bits.
      if (off > 3) return "each colon-separated field must have at most 4 hex digits";
      acc = acc << 4 | static_cast<uint32_t>(v);
    }
    if (off == 0) return "each colon-separated field must have at least one digit";
    // A dot after the digits means this field starts an IPv4 tail. Its digits, read as hex, are
    // discarded, and ParseV4 reparses them from the start of the field.
    if (off < s.size() && s[off] == '.') {
      // Without "::" the tail must begin at byte 12. With one, the shift below moves it to the
      // end.
      if (ellipsis < 0 && i != 12) return "embedded IPv4 address must replace the final 2 fields of the address";
      if (i + 4 > 16) return "too many hex fields to fit an embedded IPv4 at the end of the address";
      if (std::string_view why = ParseV4(s, &ip[i]); !why.empty()) return why;
      // ParseV4 has checked all of the remaining text, so it is used up.
      s = {};
      i += 4;
      break;
    }
    ip[i] = static_cast<uint8_t>(acc >> 8);
    ip[i + 1] = static_cast<uint8_t>(acc);
    i += 2;
    s.remove_prefix(off);
    if (s.empty()) break;
    if (s[0] != ':') return "unexpected character, want colon";
    if (s.size() == 1) return "colon must be followed by more characters";
    s.remove_prefix(1);
    // A second colon right after the separator marks "::", and ellipsis records the byte where the
    // zeros go.
    if (s[0] == ':') {
      if (ellipsis >= 0) return "multiple :: in address";
      ellipsis = i;
      s.remove_prefix(1);
      if (s.empty()) break;
    }
  }
  // Text is left over when sixteen bytes were filled before the end, for example by a ninth group.
  if (!s.empty()) return "trailing garbage after address";
  if (i < 16) {
    if (ellipsis < 0) return "address string too short";
    int n = 16 - i;
    // Moves the bytes after "::" to the end, copying from the back so nothing is overwritten, then
    // zeroes the gap. For "1::2", i is 4, ellipsis 2 and n 12, so ip[2..3] move to ip[14..15] and
    // ip[2..13] become zero.
    for (int j = i - 1; j >= ellipsis; --j) ip[j + n] = ip[j];
    for (int j = ellipsis; j < ellipsis + n; ++j) ip[j] = 0;
  } else if (ellipsis >= 0) {
    // A "::" in text that already fills eight groups would stand for no zeros.
    return "the :: must expand to at least one field of zeros";
  }
  return {};
}

}  // namespace internal

namespace {

void AppendV4(std::string& out, const uint8_t* b) {
  for (int i = 0; i < 4; ++i) {
    if (i) out.push_back('.');
    out.append(std::to_string(b[i]));
  }
}

void AppendV6(std::string& out, const std::array<uint8_t, 16>& b) {
  static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // Bytes 0-9 zero and bytes 10-11 0xff make an IPv4-mapped address, printed with a dotted tail.
  if (std::equal(b.begin(), b.begin() + 12, kMapped)) {
    out.append("::ffff:");
    AppendV4(out, &b[12]);
    return;
  }
  uint16_t g[8];
  // Big-endian 16-bit groups: bytes 0x20 0x01 give group 0x2001.
  for (int i = 0; i < 8; ++i) g[i] = static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1]);
  // The longest run of two or more zero groups (the first of equal ones) becomes "::".
  int best = -1, best_len = 0;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    // The strict > keeps the first of equal runs, and a lone zero group is never compressed:
    // groups 1,0,0,2,0,0,3,4 print as "1::2:0:0:3:4".
    if (j - i >= 2 && j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      out.append("::");
      i += best_len - 1;
      continue;
    }
    // No colon right after "::", which already ends in one. With best at -1 the sum is -1, which
    // no index matches, so every later group gets a colon.
    if (i > 0 && i != best + best_len) out.push_back(':');
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = g[i] >> shift & 15;
      // Leading zero digits are skipped but the last digit always prints, so a zero group shows as
      // "0".
      if (d || started || shift == 0) {
        out.push_back(kDigits[d]);
        started = true;
      }
    }
  }
}

}  // namespace

Addr Addr::V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  Addr r;
  r.bytes_[0] = a;
  r.bytes_[1] = b;
  r.bytes_[2] = c;
  r.bytes_[3] = d;
  r.bits_ = 32;
  return r;
}

Addr Addr::V6(const std::array<uint8_t, 16>& bytes) {
  Addr r;
  r.bytes_ = bytes;
  r.bits_ = 128;
  return r;
}

std::string Addr::String() const {
  std::string s;
  AppendText(s, *this);
  return s;
}

base::Result<Addr> ParseAddr(std::string_view text) {
  auto fail = [&](std::string_view why) { return base::Fail(base::Errorf("ParseAddr(%q): %s", text, why)); };
  if (text.empty()) return fail("unable to parse IP");
  for (char c : text) {
    if (c == '.') {
      std::array<uint8_t, 16> b{};
      if (std::string_view why = ParseV4(text, b.data()); !why.empty()) return fail(why);
      return Addr::V4(b[0], b[1], b[2], b[3]);
    }
    if (c == ':') {
      std::array<uint8_t, 16> b{};
      // Zones are refused before parsing, so "fe80::1%eth0" reports this reason rather than a
      // syntax error.
      if (text.find('%') != std::string_view::npos) return fail("IPv6 zones are not supported");
      if (std::string_view why = internal::ParseV6(text, b); !why.empty()) return fail(why);
      return Addr::V6(b);
    }
    if (c == '%') return fail("missing IPv6 address");
  }
  return fail("unable to parse IP");
}

base::Error UnmarshalText(std::string_view text, Addr& out) {
  // Empty text is the zero Addr here, though ParseAddr rejects it, so AppendText's empty output
  // for the zero Addr reads back.
  if (text.empty()) {
    out = Addr();
    return {};
  }
  auto a = ParseAddr(text);
  if (!a) return a.error();
  out = *a;
  return {};
}

void AppendText(std::string& out, const Addr& a) {
  // The zero Addr is neither kind, so nothing is appended.
  if (a.Is4()) {
    AppendV4(out, a.bytes().data());
  } else if (a.Is6()) {
    AppendV6(out, a.bytes());
  }
}

void FormatValue(base::Formatter& f, const Addr& a) {
  // Unlike String, which is empty for the zero Addr, this shows "invalid IP".
  f.FormatString(a.IsValid() ? a.String() : std::string("invalid IP"));
}

}  // namespace orvane::netip
