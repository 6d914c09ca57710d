#include "types/jsoncodec/tokenizer.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/format.h"
#include "base/strings.h"
#include "base/utf.h"
#include "types/jsoncodec/decode.h"

namespace orvane::jsoncodec::internal {
namespace {

constexpr std::string_view kLiterals[] = {"true", "false", "null"};

// The number scanner's states; the ones marked "may end" are complete
// numbers when a byte that cannot continue them arrives.
enum NumberState : uint8_t {
  kNumStart,      // nothing read
  kNumMinus,      // "-"
  kNumZero,       // a leading 0 (may end)
  kNumInt,        // integer digits (may end)
  kNumDot,        // "."
  kNumFraction,   // fraction digits (may end)
  kNumE,          // "e" or "E"
  kNumExpSign,    // the exponent's sign
  kNumExp,        // exponent digits (may end)
};

// The hot helpers are forced inline: the per-token work is a few compares,
// and a call around each would cost as much.
#define ORVANE_HOT inline __attribute__((always_inline))

ORVANE_HOT bool IsDigit(char c) { return c >= '0' && c <= '9'; }
ORVANE_HOT bool IsSpace(char c) { return c <= ' ' && (c == ' ' || c == '\n' || c == '\r' || c == '\t'); }
bool IsSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDFFF; }
bool IsLowSurrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The first byte at or after p that ends a plain run of string bytes: '"',
// '\\' or a control character; end when none. `non_ascii` is set when a
// byte >= 0x80 lies before it.
ORVANE_HOT const char* FindStringSpecial(const char* p, const char* end, bool& non_ascii) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control_max = _mm_set1_epi8(0x1f);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                   _mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (mask != 0) {
      int i = std::countr_zero(mask);
      // Without a branch: whether a string holds such a byte is as random
      // as its text.
      non_ascii |= (high & ((1u << i) - 1)) != 0;
      return p + i;
    }
    non_ascii |= high != 0;
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
    if (c >= 0x80) non_ascii = true;
  }
  return end;
}

// The length of literal `lit` (an index into kLiterals) when it lies whole
// at p, else 0. Four bytes are compared at once: a library call for each
// true, false and null would cost more than the compare.
ORVANE_HOT size_t WholeLiteral(const char* p, const char* end, uint8_t lit) {
  static constexpr uint32_t kFirstFour[] = {
      'r' << 8 | 'u' << 16 | 'e' << 24 | 't',
      'a' << 8 | 'l' << 16 | 's' << 24 | 'f',
      'u' << 8 | 'l' << 16 | 'l' << 24 | 'n',
  };
  size_t n = kLiterals[lit].size();
  if (static_cast<size_t>(end - p) < n) return 0;
  uint32_t four;
  std::memcpy(&four, p, 4);
  if constexpr (std::endian::native == std::endian::big) four = std::byteswap(four);
  if (four != kFirstFour[lit] || (n == 5 && p[4] != 'e')) return 0;
  return n;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

uint16_t Hex4(const char* p) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) v = v << 4 | static_cast<unsigned>(base::HexDigitValue(p[i]));
  return static_cast<uint16_t>(v);
}

// Decodes the escapes of a string body that ScanString accepted.
void Unescape(std::string_view raw, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < raw.size()) {
    size_t bs = raw.find('\\', i);
    if (bs == std::string_view::npos) bs = raw.size();
    out.append(raw.substr(i, bs - i));
    if (bs == raw.size()) break;
    char c = raw[bs + 1];
    i = bs + 2;
    switch (c) {
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        uint32_t cp = Hex4(raw.data() + i);
        i += 4;
        if (IsSurrogate(static_cast<uint16_t>(cp))) {
          // A high surrogate followed by "\u" and its low half (checked).
          uint32_t low = Hex4(raw.data() + i + 2);
          i += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, cp);
        break;
      }
      default: out.push_back(c); break;  // '"', '\\', '/'
    }
  }
}

}  // namespace

void Tokenizer::Reset() {
  stack_.clear();
  expect_ = Expect::kValue;
  pending_ = Pending::kNone;
  skipping_ = false;
  skip_base_ = 0;
  carry_.clear();
  carried_ = false;
  err_ = {};
}

bool Tokenizer::Syntax(std::string_view what) {
  err_ = base::Errorf("invalid JSON: %s", what);
  return false;
}

bool Tokenizer::Refused() {
  err_ = b_.error();
  return false;
}

Tokenizer::Scan Tokenizer::ScanString(const char*& p, const char* end, StringScan& st) {
  while (p < end) {
    if (st.escape == 0) {
      p = FindStringSpecial(p, end, st.non_ascii);
      if (p == end) return Scan::kMore;
      char c = *p++;
      if (c == '"') return Scan::kEnd;
      if (c != '\\') return BadToken("syntax error");  // a control character
      st.escape = 1;
      st.escaped = true;
      continue;
    }
    // Inside an escape, one byte at a time: 1 after '\', 2-5 the digits of
    // \uXXXX, 6 and 7 the "\u" of a low surrogate, 8-11 its digits.
    char c = *p++;
    if (st.escape == 1) {
      switch (c) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          st.escape = 0;
          break;
        case 'u':
          st.escape = 2;
          st.high = 0;
          break;
        default:
          return BadToken("syntax error");
      }
      continue;
    }
    if (st.escape == 6 || st.escape == 7) {
      if (c != (st.escape == 6 ? '\\' : 'u')) return BadToken("syntax error");
      ++st.escape;
      st.low = 0;
      continue;
    }
    int d = base::HexDigitValue(c);
    if (d < 0) return BadToken("expected hex digit");
    if (st.escape <= 5) {
      st.high = static_cast<uint16_t>(st.high << 4 | d);
      if (++st.escape < 6) continue;
      if (IsLowSurrogate(st.high)) return BadToken("illegal leading surrogate");
      if (!IsSurrogate(st.high)) st.escape = 0;
      continue;
    }
    st.low = static_cast<uint16_t>(st.low << 4 | d);
    if (++st.escape < 12) continue;
    if (!IsLowSurrogate(st.low)) return BadToken("illegal trailing surrogate");
    st.escape = 0;
  }
  return Scan::kMore;
}

Tokenizer::Scan Tokenizer::ScanNumber(const char*& p, const char* end) {
  for (; p < end; ++p) {
    char c = *p;
    switch (num_state_) {
      case kNumStart:
        num_state_ = c == '-' ? kNumMinus : c == '0' ? kNumZero : kNumInt;  // BeginValue saw '-' or a digit
        continue;
      case kNumMinus:
        if (c == '0') {
          num_state_ = kNumZero;
        } else if (IsDigit(c)) {
          num_state_ = kNumInt;
        } else {
          return BadToken("syntax error");
        }
        continue;
      case kNumZero:
      case kNumInt:
        if (IsDigit(c) && num_state_ == kNumInt) continue;
        if (c == '.') {
          num_state_ = kNumDot;
        } else if (c == 'e' || c == 'E') {
          num_state_ = kNumE;
        } else {
          return Scan::kEnd;
        }
        continue;
      case kNumDot:
        if (!IsDigit(c)) return BadToken("syntax error");
        num_state_ = kNumFraction;
        continue;
      case kNumFraction:
        if (IsDigit(c)) continue;
        if (c == 'e' || c == 'E') {
          num_state_ = kNumE;
          continue;
        }
        return Scan::kEnd;
      case kNumE:
        if (c == '+' || c == '-') {
          num_state_ = kNumExpSign;
          continue;
        }
        [[fallthrough]];
      case kNumExpSign:
        if (!IsDigit(c)) return BadToken("syntax error");
        num_state_ = kNumExp;
        num_exp_ = c - '0';
        continue;
      case kNumExp:
        if (!IsDigit(c)) return Scan::kEnd;
        // The exponent must fit an int, as the whole-text parser demands.
        if (num_exp_ > 214748364 || (num_exp_ == 214748364 && c > '7')) {
          return BadToken("exponent overflow");
        }
        num_exp_ = num_exp_ * 10 + (c - '0');
        continue;
    }
  }
  return Scan::kMore;
}

Tokenizer::Scan Tokenizer::ScanLiteral(const char*& p, const char* end) {
  std::string_view lit = kLiterals[lit_];
  while (p < end && lit_len_ < lit.size()) {
    if (*p != lit[lit_len_]) return BadToken("syntax error");
    ++p;
    ++lit_len_;
  }
  return lit_len_ == lit.size() ? Scan::kEnd : Scan::kMore;
}

ORVANE_HOT std::string_view Tokenizer::Decoded(std::string_view raw, const StringScan& st) {
  if (!st.escaped && !st.non_ascii) return raw;
  return Rewritten(raw, st);
}

std::string_view Tokenizer::Rewritten(std::string_view raw, const StringScan& st) {
  std::string_view s = raw;
  if (st.escaped) {
    Unescape(raw, decoded_);
    s = decoded_;
  }
  // Escapes give valid UTF-8; only raw bytes >= 0x80 can be invalid.
  if (st.non_ascii && !base::ValidUtf8(s)) {
    fixed_ = base::ToValidUtf8(s);
    s = fixed_;
  }
  return s;
}

ORVANE_HOT bool Tokenizer::AfterValue() {
  if (skipping_ && stack_.size() == skip_base_) skipping_ = false;
  expect_ = stack_.empty() ? Expect::kDone : Expect::kCommaOrEnd;
  return true;
}

bool Tokenizer::NumberDone(std::string_view text) {
  if (!skipping_) {
    Number n{.text = text};
    bool integer = num_state_ == kNumZero || num_state_ == kNumInt;
    bool negative = text[0] == '-';
    uint64_t mag = 0;
    if (integer) {
      for (char c : text.substr(negative ? 1 : 0)) {
        auto d = static_cast<uint64_t>(c - '0');
        if (mag > (std::numeric_limits<uint64_t>::max() - d) / 10) {
          integer = false;  // beyond 64 bits: a double, as the whole-text parser reads it
          break;
        }
        mag = mag * 10 + d;
      }
    }
    constexpr uint64_t kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (integer && negative && mag <= kInt64Max + 1) {
      n.kind = Number::Kind::kInt;
      n.i = static_cast<int64_t>(0 - mag);
    } else if (integer && !negative && mag <= kInt64Max) {
      n.kind = Number::Kind::kInt;
      n.i = static_cast<int64_t>(mag);
    } else if (integer && !negative) {
      n.kind = Number::Kind::kUint;
      n.u = mag;
    } else {
      n.kind = Number::Kind::kDouble;
      n.d = std::strtod(std::string(text).c_str(), nullptr);
    }
    if (!b_.Number(n)) return Refused();
  }
  return AfterValue();
}

ORVANE_HOT bool Tokenizer::FinishToken(std::string_view raw) {
  Pending kind = pending_;
  pending_ = Pending::kNone;
  if (skipping_ && !carried_) {
    // Nothing is handed over; only the place in the grammar moves on.
    if (kind == Pending::kKey) {
      expect_ = Expect::kColon;
      return true;
    }
    return AfterValue();
  }
  bool ok = true;
  switch (kind) {
    case Pending::kKey:
      if (!skipping_ && !b_.Key(Decoded(raw, str_))) ok = Refused();
      expect_ = Expect::kColon;
      break;
    case Pending::kString:
      if (!skipping_ && !b_.String(Decoded(raw, str_))) {
        ok = Refused();
      } else {
        AfterValue();
      }
      break;
    case Pending::kNumber:
      ok = NumberDone(raw);
      break;
    case Pending::kLiteral:
      if (!skipping_) {
        bool accepted = lit_ == 2 ? b_.Null() : b_.Bool(lit_ == 0);
        if (!accepted) {
          ok = Refused();
          break;
        }
      }
      AfterValue();
      break;
    case Pending::kNone:
      break;
  }
  carried_ = false;
  carry_.clear();
  return ok;
}

// Runs the pending token's scanner from p; the token either ends (and is
// handed over) or takes the rest of the piece.
bool Tokenizer::RunToken(const char*& p, const char* end) {
  const char* start = p;
  Scan s = Scan::kMore;
  switch (pending_) {
    case Pending::kString:
    case Pending::kKey: s = ScanString(p, end, str_); break;
    case Pending::kNumber: s = ScanNumber(p, end); break;
    case Pending::kLiteral: s = ScanLiteral(p, end); break;
    case Pending::kNone: return true;
  }
  if (s == Scan::kError) return false;
  bool keep = !skipping_ && pending_ != Pending::kLiteral;
  if (s == Scan::kMore) {
    if (keep) {
      carry_.append(start, end);
      carried_ = true;
    }
    return true;
  }
  bool quoted = pending_ == Pending::kString || pending_ == Pending::kKey;
  std::string_view raw(start, static_cast<size_t>(p - start) - (quoted ? 1 : 0));
  if (carried_ && keep) {
    carry_.append(raw);
    raw = carry_;
  }
  return FinishToken(raw);
}

// The common string: no escape and its closing quote within the piece.
ORVANE_HOT bool Tokenizer::QuickString(const char*& p, const char* end) {
  const char* q = FindStringSpecial(p, end, str_.non_ascii);
  if (q == end || *q != '"') return false;
  quick_ = std::string_view(p, static_cast<size_t>(q - p));
  p = q + 1;
  return true;
}

// The common number: an integer without a leading zero whose end lies
// within the piece.
ORVANE_HOT bool Tokenizer::QuickInteger(const char*& p, const char* end) {
  const char* q = p + (*p == '-' ? 1 : 0);
  if (q == end || *q < '1' || *q > '9') return false;
  while (++q < end && IsDigit(*q)) {
  }
  if (q == end || *q == '.' || *q == 'e' || *q == 'E') return false;
  quick_ = std::string_view(p, static_cast<size_t>(q - p));
  num_state_ = kNumInt;
  p = q;
  return true;
}

ORVANE_HOT Tokenizer::Began Tokenizer::BeginValue(const char*& p, const char* end) {
  char c = *p;
  if (!skipping_ && b_.NextIgnored()) {
    skipping_ = true;
    skip_base_ = stack_.size();
  }
  auto token = [&](bool ok) {
    if (!ok) return Began::kError;
    return pending_ != Pending::kNone ? Began::kPending : Began::kScalar;
  };
  switch (c) {
    case '{':
    case '[': {
      // Deeper documents would let outside input exhaust a thread's stack
      // in code that walks the result.
      if (stack_.size() >= kMaxDepth) return Syntax("too deep"), Began::kError;
      bool object = c == '{';
      if (!skipping_ && !(object ? b_.BeginObject() : b_.BeginArray())) return Refused(), Began::kError;
      stack_.push_back(static_cast<uint8_t>(c));
      ++p;
      return object ? Began::kObject : Began::kArray;
    }
    case '"':
      ++p;
      pending_ = Pending::kString;
      str_ = StringScan{};
      if (QuickString(p, end)) return token(FinishToken(quick_));
      return token(RunToken(p, end));
    case 't':
    case 'f':
    case 'n':
      pending_ = Pending::kLiteral;
      lit_ = c == 't' ? 0 : c == 'f' ? 1 : 2;
      lit_len_ = 0;
      if (size_t n = WholeLiteral(p, end, lit_); n != 0) {
        p += n;
        return token(FinishToken({}));
      }
      return token(RunToken(p, end));
    default:
      if (c != '-' && !IsDigit(c)) return Syntax("syntax error"), Began::kError;
      pending_ = Pending::kNumber;
      if (QuickInteger(p, end)) return token(FinishToken(quick_));
      num_state_ = kNumStart;
      return token(RunToken(p, end));
  }
}

bool Tokenizer::EndContainer() {
  bool object = stack_.back() == '{';
  stack_.pop_back();
  if (!skipping_ && !(object ? b_.EndObject() : b_.EndArray())) return Refused();
  return AfterValue();
}

base::Result<size_t> Tokenizer::Write(std::string_view in) {
  const char* const begin = in.data();
  const char* p = begin;
  const char* const end = begin + in.size();
  auto used = [&] { return static_cast<size_t>(p - begin); };
  auto fail = [this] { return base::Fail(err_); };
  auto syntax_error = [this] {
    Syntax("syntax error");
    return base::Fail(err_);
  };
  // Straight-line paths from each place in the grammar to the next one
  // (a key is followed by a colon, a member by a comma or the end ...), so
  // that reading a member costs a few predictable branches. At the end of
  // the piece, expect_ records where to resume.
#define ORVANE_NEXT_BYTE(state)         \
  while (p < end && IsSpace(*p)) ++p;   \
  if (p == end) {                       \
    expect_ = Expect::state;            \
    return used();                      \
  }

  if (pending_ != Pending::kNone) {
    if (!RunToken(p, end)) return fail();
    if (pending_ != Pending::kNone) return used();
    if (expect_ == Expect::kDone) goto after_value;
  }
  switch (expect_) {
    case Expect::kValue: goto value;
    case Expect::kFirstValueOrEnd: goto first_value;
    case Expect::kFirstKeyOrEnd: goto first_key;
    case Expect::kKey: goto key;
    case Expect::kColon: goto colon;
    case Expect::kCommaOrEnd: goto comma_or_end;
    case Expect::kDone: return used();
  }

first_value:
  ORVANE_NEXT_BYTE(kFirstValueOrEnd)
  if (*p == ']') {
    ++p;
    if (!EndContainer()) return fail();
    goto after_value;
  }
value:
  ORVANE_NEXT_BYTE(kValue)
  switch (BeginValue(p, end)) {
    case Began::kError: return fail();
    case Began::kObject: goto first_key;
    case Began::kArray: goto first_value;
    case Began::kPending: return used();
    case Began::kScalar: goto after_value;
  }
after_value:
  if (stack_.empty()) {
    // White space right after a value is taken with it, as the whole-text
    // parser takes it.
    while (p < end && IsSpace(*p)) ++p;
    expect_ = Expect::kDone;
    return used();
  }
comma_or_end:
  ORVANE_NEXT_BYTE(kCommaOrEnd)
  {
    bool object = stack_.back() == '{';
    if (*p == ',') {
      ++p;
      if (object) goto key;
      goto value;
    }
    if (*p != (object ? '}' : ']')) return syntax_error();
    ++p;
    if (!EndContainer()) return fail();
    goto after_value;
  }
first_key:
  ORVANE_NEXT_BYTE(kFirstKeyOrEnd)
  if (*p == '}') {
    ++p;
    if (!EndContainer()) return fail();
    goto after_value;
  }
key:
  ORVANE_NEXT_BYTE(kKey)
  if (*p != '"') return syntax_error();
  ++p;
  pending_ = Pending::kKey;
  str_ = StringScan{};
  if (QuickString(p, end)) {
    if (!FinishToken(quick_)) return fail();
  } else {
    if (!RunToken(p, end)) return fail();
    if (pending_ != Pending::kNone) return used();
  }
colon:
  ORVANE_NEXT_BYTE(kColon)
  if (*p != ':') return syntax_error();
  ++p;
  goto value;
#undef ORVANE_NEXT_BYTE
}

}  // namespace orvane::jsoncodec::internal
