#include "logvane/valid_json.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/strings.h"
#include "logvane/json_line_parser.h"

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

bool FullParse(std::string_view text) { return JsonLineParser<NullHandler>().Parse(text); }

// What a quick scan can decide. Exponents (overflow rules tied to the digit
// count), deep nesting and bare scalars are left to the full parser; log
// lines have none of them.
enum class Scan { kValid, kInvalid, kUnsure };

constexpr int kScanDepth = 64;

// Special bytes, those that end a plain run in a string (quotes, backslashes,
// control characters), are searched a block at a time. A block may be read
// wherever it ends at or before the text's end, so a text shorter than a
// block is scanned from the end of a block-sized copy.
constexpr std::ptrdiff_t kBlock = 16;

constexpr uint64_t kWsBits = (uint64_t{1} << ' ') | (uint64_t{1} << '\t') | (uint64_t{1} << '\n') | (uint64_t{1} << '\r');

constexpr bool IsWs(char c) {
  auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((kWsBits >> u) & 1) != 0;
}
constexpr bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

#if defined(__SSE2__)

// Bit i set when byte i of the block at `p` is a quote, a backslash or a
// control character; any other byte, invalid UTF-8 included, is plain.
inline unsigned SpecialBits(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  // Unsigned v <= 0x1f: SSE2 compares bytes only as signed.
  const __m128i low = _mm_set1_epi8(0x1f);
  const __m128i ctrl = _mm_cmpeq_epi8(_mm_max_epu8(v, low), low);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, slash), ctrl)));
}

// SpecialBits of the block at `p`, of which only the bytes before e count.
inline unsigned SpecialBitsBefore(const char* p, const char* e) {
  if (e - p >= kBlock) return SpecialBits(p);
  // The tail of the block that ends at e: nothing past e is read.
  return SpecialBits(e - kBlock) >> (kBlock - (e - p));
}

// The first special byte in [p, e), or e.
const char* FindSpecial(const char* p, const char* e) {
  for (; e - p > kBlock; p += kBlock) {
    if (unsigned bits = SpecialBits(p)) return p + std::countr_zero(bits);
  }
  if (p == e) return e;
  unsigned bits = SpecialBitsBefore(p, e);
  return bits != 0 ? p + std::countr_zero(bits) : e;
}

#else

// True when one of the 8 bytes in `v` is a quote, a backslash or a control
// character (exact: no borrow reaches a byte that is none of these).
constexpr bool AnySpecial(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto has_zero = [](uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
  return (((v - kOnes * 0x20) & ~v & kHigh) != 0) || has_zero(v ^ (kOnes * '"')) || has_zero(v ^ (kOnes * '\\'));
}

// The first special byte in [p, e), or e; eight plain bytes a step.
const char* FindSpecial(const char* p, const char* e) {
  for (; e - p >= 8; p += 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if (AnySpecial(v)) break;
  }
  for (; p < e; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') return p;
  }
  return e;
}

#endif

int Hex4(const char* p, const char* e) {
  if (e - p < 4) return -1;
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    char c = p[i];
    int d = base::HexDigitValue(c);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// `p` follows a backslash in a string; the end of the escape or null.
const char* ScanEscape(const char* p, const char* e) {
  if (p == e) return nullptr;
  switch (*p) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return p + 1;
    case 'u':
      break;
    default:
      return nullptr;
  }
  int u1 = Hex4(p + 1, e);
  if (u1 < 0) return nullptr;
  p += 5;
  if (u1 < 0xd800 || u1 > 0xdfff) return p;
  // A surrogate must be a leading one followed by an escaped trailing one.
  if (u1 > 0xdbff || e - p < 2 || p[0] != '\\' || p[1] != 'u') return nullptr;
  int u2 = Hex4(p + 2, e);
  if (u2 < 0xdc00 || u2 > 0xdfff) return nullptr;
  return p + 6;
}

// String ends searched from each string's start: for any text.
class SearchedStrings {
 public:
  explicit SearchedStrings(const char* e) : e_(e) {}

  // `p` follows an opening quote; the end of the string or null.
  const char* End(const char* p) const {
    while (true) {
      p = FindSpecial(p, e_);
      if (p == e_) return nullptr;
      if (*p == '"') return p + 1;
      if (*p != '\\') return nullptr;  // a control character
      if (!(p = ScanEscape(p + 1, e_))) return nullptr;
    }
  }

 private:
  const char* e_;
};

#if defined(__SSE2__)

// String ends taken from a list of the text's special bytes made in one pass
// up front. Finding them string by string makes each string's end wait for
// the one before, a chain of dependent loads and compares through the whole
// line; a list made in advance has no such chain.
class ListedStrings {
 public:
  // Texts up to this size (offsets fit the list's entries).
  static constexpr std::ptrdiff_t kMaxText = 1024;

  // Lists the special bytes of [p, e), which needs the block that ends at e
  // readable; e - p <= kMaxText.
  ListedStrings(const char* p, const char* e) : begin_(p), e_(e), next_(offsets_) {
    uint16_t* out = offsets_;
    const char* q = p;
    for (; e - q >= 4 * kBlock; q += 4 * kBlock) {
      uint64_t bits = uint64_t{SpecialBits(q)} | uint64_t{SpecialBits(q + kBlock)} << 16 |
                      uint64_t{SpecialBits(q + 2 * kBlock)} << 32 | uint64_t{SpecialBits(q + 3 * kBlock)} << 48;
      out = Append(bits, q - p, out);
    }
    uint64_t bits = 0;
    for (std::ptrdiff_t at = 0; at < e - q; at += kBlock) bits |= uint64_t{SpecialBitsBefore(q + at, e)} << at;
    out = Append(bits, q - p, out);
    *out = static_cast<uint16_t>(e - p);  // the end, where every search stops
  }

  ListedStrings(const ListedStrings&) = delete;
  ListedStrings& operator=(const ListedStrings&) = delete;

  // `p` follows an opening quote; the end of the string or null.
  const char* End(const char* p) {
    while (true) {
      // Passes what lies before p: spaces between tokens, the opening quote,
      // the bytes of an escape.
      while (begin_ + *next_ < p) ++next_;
      const char* c = begin_ + *next_;
      if (c == e_) return nullptr;
      ++next_;
      if (*c == '"') return c + 1;
      if (*c != '\\') return nullptr;  // a control character
      if (!(p = ScanEscape(c + 1, e_))) return nullptr;
    }
  }

 private:
  // Appends the offsets of the set bits of `bits`, bit 0 at `offset`.
  static uint16_t* Append(uint64_t bits, std::ptrdiff_t offset, uint16_t* out) {
    for (; bits != 0; bits &= bits - 1) *out++ = static_cast<uint16_t>(offset + std::countr_zero(bits));
    return out;
  }

  const char* begin_;
  const char* e_;
  const uint16_t* next_;
  uint16_t offsets_[kMaxText + 1];
};

#endif

// Within a container every token is followed by a byte that ends it, at the
// latest the closer that is the text's last non-space byte, `last`. So the
// scan below reads bytes up to `last` without an end check at each one: only
// strings, searched a block at a time, look at the text's end.

const char* SkipWs(const char* p) {
  while (IsWs(*p)) ++p;
  return p;
}

const char* SkipDigits(const char* p) {
  while (IsDigit(*p)) ++p;
  return p;
}

// A number at `p`; its end, or null when invalid. `unsure` is set for a
// number with an exponent.
const char* ScanNumber(const char* p, bool& unsure) {
  p += *p == '-';
  if (*p == '0') {
    ++p;
  } else if (IsDigit(*p)) {
    p = SkipDigits(p + 1);
  } else {
    return nullptr;
  }
  if (*p == '.') {
    if (!IsDigit(*++p)) return nullptr;
    p = SkipDigits(p + 1);
  }
  if ((*p | 0x20) == 'e') unsure = true;
  return p;
}

// The literal `word` at `p`, which must end before `last`; its end or null.
template <size_t N>
const char* ScanLiteral(const char* p, const char* last, const char (&word)[N]) {
  constexpr std::ptrdiff_t n = N - 1;
  return last - p >= n && std::memcmp(p, word, n) == 0 ? p + n : nullptr;
}

// A member's key and colon at `p`; the start of its value, spaces skipped,
// or null.
template <class Strings>
const char* ScanKey(Strings& strings, const char* p) {
  if (*p != '"' || !(p = strings.End(p + 1))) return nullptr;
  if (*p != ':' && *(p = SkipWs(p)) != ':') return nullptr;
  return SkipWs(p + 1);
}

// The container at `p` that should end at `last`, the text's last non-space
// byte, a closer.
template <class Strings>
Scan ScanContainer(Strings& strings, const char* p, const char* const last) {
  uint64_t objects = 0;  // one bit per open container: set for an object
  int depth = 0;
  while (true) {
    // A value starts at p.
    if (*p == '{' || *p == '[') {
      const bool obj = *p == '{';
      p = SkipWs(p + 1);
      if (*p != (obj ? '}' : ']')) {
        if (depth == kScanDepth) return Scan::kUnsure;
        objects = (objects << 1) | (obj ? 1 : 0);
        ++depth;
        if (obj && !(p = ScanKey(strings, p))) return Scan::kInvalid;
        continue;
      }
      ++p;  // an empty container
    } else {
      bool unsure = false;
      switch (*p) {
        case '"': p = strings.End(p + 1); break;
        case 't': p = ScanLiteral(p, last, "true"); break;
        case 'f': p = ScanLiteral(p, last, "false"); break;
        case 'n': p = ScanLiteral(p, last, "null"); break;
        default: p = ScanNumber(p, unsure); break;
      }
      if (!p) return Scan::kInvalid;
      if (unsure) return Scan::kUnsure;
    }
    // A value ended: closers up to the comma before the next value.
    while (true) {
      if (depth == 0 || p > last) return depth == 0 && p == last + 1 ? Scan::kValid : Scan::kInvalid;
      p = SkipWs(p);
      const bool obj = (objects & 1) != 0;
      if (*p == ',') {
        p = SkipWs(p + 1);
        if (obj && !(p = ScanKey(strings, p))) return Scan::kInvalid;
        break;
      }
      if (*p != (obj ? '}' : ']')) return Scan::kInvalid;
      ++p;
      --depth;
      objects >>= 1;
    }
  }
}

// A text that is a container: spaces around it, then an opener first and a
// closer last. Needs the block that ends at e readable.
Scan ScanJson(const char* p, const char* const e) {
  const char* last = e;
  while (p < last && IsWs(*p)) ++p;
  while (p < last && IsWs(last[-1])) --last;
  if (p == last) return Scan::kInvalid;
  --last;
  if (*p != '{' && *p != '[') return Scan::kUnsure;  // a bare scalar, or no JSON
  if (*last != '}' && *last != ']') return Scan::kInvalid;
#if defined(__SSE2__)
  if (e - p <= ListedStrings::kMaxText) {
    ListedStrings strings(p, e);
    return ScanContainer(strings, p, last);
  }
#endif
  SearchedStrings strings(e);
  return ScanContainer(strings, p, last);
}

}  // namespace

bool ValidJson(std::string_view text) {
  // Most lines are the logger's own records: a quick scan settles them, and
  // only what it cannot settle takes the full parse.
  const char* p = text.data();
  char pad[kBlock];
  if (text.size() < static_cast<size_t>(kBlock)) {
    std::memset(pad, ' ', sizeof pad);  // read before the copy, never counted
    char* copy = pad + kBlock - text.size();
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    p = copy;
  }
  switch (ScanJson(p, p + text.size())) {
    case Scan::kValid: return true;
    case Scan::kInvalid: return false;
    case Scan::kUnsure: break;
  }
  return FullParse(text);
}

}  // namespace orvane::logvane
