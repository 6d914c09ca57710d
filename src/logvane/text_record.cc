/*
 * Builds text records and client timestamps directly into a caller's string. AppendTextRecord cuts
 * the line to its size limit, writes the stamp fields present, metrics and level, then the escaped
 * text. AppendClientTime formats the stamp's time; AppendEscaped copies unchanged runs in bulk and
 * escapes only the bytes EscapeOf flags.
 */
#include "logvane/text_record.h"

#include <charconv>

namespace orvane::logvane {
namespace {

void AppendDecimal(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Fills exactly width digits from right to left, zero-padded: 7 at width 2 gives "07". Higher
// digits beyond width are dropped.
void AppendDigits(char* p, int v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

// The escape letter of a byte; 'u' for the other control bytes, which JSON
// does not allow raw inside a string; 0 when it is copied unchanged.
constexpr char EscapeOf(unsigned char c) {
  switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '\\': return '\\';
    default: return c < 0x20 ? 'u' : 0;
  }
}

void AppendEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char e = EscapeOf(c);
    if (e == 0) continue;
    // Everything since the last escape is copied in one append before the escape itself.
    out.append(s.data() + run, i - run);
    out.push_back('\\');
    out.push_back(e);
    if (e == 'u') {
      out.append("00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    }
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
}

}  // namespace

void AppendClientTime(std::string& out, base::Time t) {
  base::Time::Civil c = t.CivilAt(0);
  // The year is 4 digits for every time the clock gives; wider years keep
  // their digits.
  char buf[64];
  char* p = buf;
  if (c.year >= 0 && c.year <= 9999) {
    AppendDigits(p, c.year, 4);
    p += 4;
  } else {
    // Years outside 0 to 9999, negative ones included, take as many characters as to_chars needs.
    p = std::to_chars(p, buf + 16, c.year).ptr;
  }
  *p++ = '-';
  AppendDigits(p, c.month, 2), p += 2;
  *p++ = '-';
  AppendDigits(p, c.day, 2), p += 2;
  *p++ = 'T';
  AppendDigits(p, c.hour, 2), p += 2;
  *p++ = ':';
  AppendDigits(p, c.minute, 2), p += 2;
  *p++ = ':';
  AppendDigits(p, c.second, 2), p += 2;
  if (c.nanosecond != 0) {
    *p++ = '.';
    AppendDigits(p, c.nanosecond, 9);
    int digits = 9;
    while (p[digits - 1] == '0') --digits;
    p += digits;
  }
  *p++ = 'Z';
  out.append(buf, p);
}

void AppendTextRecord(std::string& out, std::string_view line, const Stamp& stamp,
                      std::string_view metrics, int level, bool low_mem) {
  const size_t limit = low_mem ? kMaxTextSizeLowMem : kMaxTextSize;
  size_t cut = 0;
  if (line.size() > limit) {
    // cut is the number of bytes dropped: a 5000-byte line under the 4096 limit keeps 4096 and
    // ends with the mark +904.
    cut = line.size() - limit;
    line = line.substr(0, limit);
  }
  const bool has_stamp = stamp.client_time || stamp.proc_id != 0 || stamp.proc_seq != 0;

  // Fixed pieces are under 200 bytes; escapes may add more, which append
  // handles, but typical lines have none or few.
  out.reserve(out.size() + line.size() + metrics.size() + 200);

  out.append("{");
  if (has_stamp) {
    out.append("\"logvane\": {");
    if (stamp.client_time) {
      out.append("\"client_time\": \"");
      AppendClientTime(out, *stamp.client_time);
      out.append("\",");
    }
    if (stamp.proc_id != 0) {
      out.append("\"proc_id\": ");
      AppendDecimal(out, stamp.proc_id);
      out.append(",");
    }
    if (stamp.proc_seq != 0) {
      out.append("\"proc_seq\": ");
      AppendDecimal(out, stamp.proc_seq);
      out.append(",");
    }
    while (out.back() == ',') out.pop_back();
    out.append("}, ");
  }
  if (!metrics.empty()) {
    out.append("\"metrics\": \"");
    out.append(metrics);
    out.append("\",");
  }
  // Levels outside 1 to 9 are left out, and those inside fit in one digit.
  if (level >= 1 && level <= 9) {
    out.append("\"v\":");
    out.push_back(static_cast<char>('0' + level));
    out.append(",");
  }
  out.append("\"text\": \"");
  // Newlines inside the text are escaped, so the final newline is the record's only line break.
  AppendEscaped(out, line);
  if (cut > 0) {
    out.append("\xE2\x80\xA6+");
    AppendDecimal(out, cut);
  }
  out.append("\"}\n");
}

}  // namespace orvane::logvane
