#include "logvane/valid_json.h"

#include <array>
#include <boost/json/basic_parser_impl.hpp>
#include <cstdint>
#include <cstring>

namespace orvane::logvane {
namespace {

// Accepts any well-formed JSON text, as the service's reader does; invalid
// UTF-8 inside strings is not its concern.
struct NullHandler {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  using ec_t = boost::json::error_code;
  using sv = boost::json::string_view;
  bool on_document_begin(ec_t&) { return true; }
  bool on_document_end(ec_t&) { return true; }
  bool on_object_begin(ec_t&) { return true; }
  bool on_object_end(std::size_t, ec_t&) { return true; }
  bool on_array_begin(ec_t&) { return true; }
  bool on_array_end(std::size_t, ec_t&) { return true; }
  bool on_key_part(sv, std::size_t, ec_t&) { return true; }
  bool on_key(sv, std::size_t, ec_t&) { return true; }
  bool on_string_part(sv, std::size_t, ec_t&) { return true; }
  bool on_string(sv, std::size_t, ec_t&) { return true; }
  bool on_number_part(sv, ec_t&) { return true; }
  bool on_int64(int64_t, sv, ec_t&) { return true; }
  bool on_uint64(uint64_t, sv, ec_t&) { return true; }
  bool on_double(double, sv, ec_t&) { return true; }
  bool on_bool(bool, ec_t&) { return true; }
  bool on_null(ec_t&) { return true; }
  bool on_comment_part(sv, ec_t&) { return true; }
  bool on_comment(sv, ec_t&) { return true; }
};

}  // namespace

namespace {

// What a quick scan can decide. Exponents (overflow rules tied to the digit
// count) and deep nesting are left to the full parser; log lines have neither.
enum class Scan { kValid, kInvalid, kUnsure };

constexpr int kScanDepth = 64;

constexpr bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipWs(const char* p, const char* e) {
  while (p < e && IsWs(*p)) ++p;
  return p;
}

// Bytes that need no look inside a string: not a quote, backslash or control
// character (any other byte, invalid UTF-8 included, is accepted).
constexpr auto kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 256; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

int Hex4(const char* p, const char* e) {
  if (e - p < 4) return -1;
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    char c = p[i];
    int d = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// True when one of the 8 bytes in `v` is a quote, a backslash or a control
// character (exact: no borrow reaches a byte that is none of these).
constexpr bool AnySpecial(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto has_zero = [](uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
  return (((v - kOnes * 0x20) & ~v & kHigh) != 0) || has_zero(v ^ (kOnes * '"')) || has_zero(v ^ (kOnes * '\\'));
}

// `p` follows the opening quote; the end of the string or null.
const char* ScanString(const char* p, const char* e) {
  while (p < e) {
    // Eight plain bytes at a time: log texts are mostly plain.
    while (e - p >= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      if (AnySpecial(v)) break;
      p += 8;
    }
    if (p == e) break;
    unsigned char c = static_cast<unsigned char>(*p);
    if (kPlain[c]) {
      ++p;
      continue;
    }
    if (c == '"') return p + 1;
    if (c != '\\' || ++p == e) return nullptr;
    switch (*p) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        ++p;
        break;
      case 'u': {
        int u1 = Hex4(p + 1, e);
        if (u1 < 0) return nullptr;
        p += 5;
        if (u1 < 0xd800 || u1 > 0xdfff) break;
        // A surrogate must be a leading one followed by an escaped trailing one.
        if (u1 > 0xdbff || e - p < 2 || p[0] != '\\' || p[1] != 'u') return nullptr;
        int u2 = Hex4(p + 2, e);
        if (u2 < 0xdc00 || u2 > 0xdfff) return nullptr;
        p += 6;
        break;
      }
      default:
        return nullptr;
    }
  }
  return nullptr;
}

// One scalar at `p`; its end, or null when invalid. `unsure` is set for a
// number with an exponent.
const char* ScanScalar(const char* p, const char* e, bool& unsure) {
  auto literal = [&](std::string_view word) -> const char* {
    return std::string_view(p, e - p).starts_with(word) ? p + word.size() : nullptr;
  };
  switch (*p) {
    case '"': return ScanString(p + 1, e);
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    default: break;
  }
  if (*p == '-') ++p;
  if (p == e) return nullptr;
  if (*p == '0') {
    ++p;
  } else if (IsDigit(*p)) {
    while (p < e && IsDigit(*p)) ++p;
  } else {
    return nullptr;
  }
  if (p < e && *p == '.') {
    if (++p == e || !IsDigit(*p)) return nullptr;
    while (p < e && IsDigit(*p)) ++p;
  }
  if (p < e && (*p | 32) == 'e') unsure = true;
  return p;
}

Scan ScanJson(std::string_view text) {
  const char* p = text.data();
  const char* const e = p + text.size();
  uint64_t objects = 0;  // one bit per open container: set for an object
  int depth = 0;
  enum { kValue, kKey, kAfter } want = kValue;
  p = SkipWs(p, e);
  while (true) {
    if (want == kAfter) {
      p = SkipWs(p, e);
      if (depth == 0) return p == e ? Scan::kValid : Scan::kInvalid;
      if (p == e) return Scan::kInvalid;
      bool obj = objects & 1;
      if (*p == ',') {
        p = SkipWs(p + 1, e);
        want = obj ? kKey : kValue;
      } else if (*p == (obj ? '}' : ']')) {
        ++p;
        --depth;
        objects >>= 1;
      } else {
        return Scan::kInvalid;
      }
      continue;
    }
    if (want == kKey) {
      if (p == e || *p != '"' || !(p = ScanString(p + 1, e))) return Scan::kInvalid;
      p = SkipWs(p, e);
      if (p == e || *p != ':') return Scan::kInvalid;
      p = SkipWs(p + 1, e);
      want = kValue;
      continue;
    }
    if (p == e) return Scan::kInvalid;
    if (*p == '{' || *p == '[') {
      if (depth == kScanDepth) return Scan::kUnsure;
      bool obj = *p == '{';
      objects = (objects << 1) | (obj ? 1 : 0);
      ++depth;
      p = SkipWs(p + 1, e);
      if (p < e && *p == (obj ? '}' : ']')) {
        ++p;
        --depth;
        objects >>= 1;
        want = kAfter;
      } else {
        want = obj ? kKey : kValue;
      }
      continue;
    }
    bool unsure = false;
    p = ScanScalar(p, e, unsure);
    if (p == nullptr) return Scan::kInvalid;
    if (unsure) return Scan::kUnsure;
    want = kAfter;
  }
}

}  // namespace

bool ValidJson(std::string_view text) {
  // Most lines are the logger's own records: a quick scan settles them, and
  // only what it cannot settle takes the full parse.
  switch (ScanJson(text)) {
    case Scan::kValid: return true;
    case Scan::kInvalid: return false;
    case Scan::kUnsure: break;
  }
  boost::json::parse_options opts;
  opts.max_depth = 10000;
  opts.allow_invalid_utf8 = true;
  boost::json::basic_parser<NullHandler> p(opts);
  boost::json::error_code ec;
  size_t n = p.write_some(false, text.data(), text.size(), ec);
  if (ec || !p.done()) return false;
  for (char c : text.substr(n)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

}  // namespace orvane::logvane
