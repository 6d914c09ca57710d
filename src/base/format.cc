// Formatter: how each standard value prints for one directive, following
// Go's fmt (fmt/format.go and fmt/print.go).
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "base/duration.h"
#include "base/quote.h"
#include "base/utf.h"

namespace orvane::base {

namespace {

constexpr char kLowerDigits[] = "0123456789abcdefx";
constexpr char kUpperDigits[] = "0123456789ABCDEFX";
constexpr char32_t kRuneError = 0xFFFD;
constexpr uint64_t kMaxRune = 0x10FFFF;

// Width and padding count runes, as Go does (an invalid byte counts as one).
size_t RuneCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(DecodeRune(s).size);
    ++n;
  }
  return n;
}

// The first `runes` runes of s.
std::string_view TruncateRunes(std::string_view s, int runes) {
  std::string_view rest = s;
  for (int i = 0; i < runes && !rest.empty(); ++i) rest.remove_prefix(DecodeRune(rest).size);
  return s.substr(0, s.size() - rest.size());
}

void AppendPadding(std::string& out, int n, char c) {
  if (n > 0) out.append(static_cast<size_t>(n), c);
}

// Pads to the spec's width; zero padding only when `allow_zero` (numbers
// turn it off once their own zeros are in place).
void Pad(std::string& out, const FormatSpec& spec, std::string_view text, bool allow_zero) {
  if (spec.width < 0) {
    out.append(text);
    return;
  }
  const int n = spec.width - static_cast<int>(RuneCount(text));
  if (n <= 0) {
    out.append(text);
  } else if (spec.minus) {
    out.append(text);
    AppendPadding(out, n, ' ');
  } else {
    AppendPadding(out, n, allow_zero && spec.zero ? '0' : ' ');
    out.append(text);
  }
}

// The %v text of a value under the same flags, for Go's bad-verb form.
template <typename Fn>
std::string AsVerbV(const FormatSpec& spec, Fn&& fn) {
  std::string text;
  FormatSpec v = spec;
  v.verb = 'v';
  v.sharp = false;
  Formatter f(text, v);
  fn(f);
  return text;
}

std::string EncodeRune(char32_t r) {
  std::string s;
  AppendRune(s, r);
  return s;
}

// Splits a shortest scientific text "d.ddde±XX" into its exponent.
int ScientificExponent(std::string_view sci) {
  const size_t e = sci.find('e');
  if (e == std::string_view::npos) return 0;
  return std::atoi(std::string(sci.substr(e + 1)).c_str());
}

// strconv.FormatFloat(v, 'g' or 'e' or 'f', prec, bits) without the sign
// handling fmt adds on top. `prec` < 0 means the shortest exact text.
template <typename F>
std::string FloatText(F v, char verb, int prec) {
  char buf[512];
  std::to_chars_result r;
  const bool upper = verb == 'E' || verb == 'G';
  const char lower_verb = upper ? static_cast<char>(verb + ('a' - 'A')) : verb;
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (std::isnan(v)) return "NaN";
  switch (lower_verb) {
    case 'e':
      r = prec < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
                   : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec);
      break;
    case 'f':
      r = prec < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                   : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
      break;
    default: {  // 'g'
      if (prec >= 0) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec == 0 ? 1 : prec);
        break;
      }
      // Shortest: Go switches to the exponent form when the exponent is
      // below -4 or at least 6, keeping every significant digit.
      r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
      const int exp = ScientificExponent(std::string_view(buf, r.ptr - buf));
      if (exp >= -4 && exp < 6) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
      }
      break;
    }
  }
  std::string s(buf, r.ptr);
  if (upper) {
    for (char& c : s) {
      if (c == 'e') c = 'E';
    }
  }
  return s;
}

// Byte sequences as hex for %x / %X (Go's fmtSbx).
void HexBytes(std::string& out, const FormatSpec& spec, std::string_view b, const char* digits) {
  size_t length = b.size();
  if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < length) {
    length = static_cast<size_t>(spec.precision);
  }
  size_t width = 2 * length;
  if (width == 0) {
    // Go still writes the padding of an empty text.
    if (spec.width > 0) AppendPadding(out, spec.width, spec.zero && !spec.minus ? '0' : ' ');
    return;
  }
  if (spec.space) {
    if (spec.sharp) width *= 2;
    width += length - 1;
  } else if (spec.sharp) {
    width += 2;
  }
  const int pad = spec.width > static_cast<int>(width) ? spec.width - static_cast<int>(width) : 0;
  if (pad && !spec.minus) AppendPadding(out, pad, spec.zero ? '0' : ' ');
  if (spec.sharp) {
    out += '0';
    out += digits[16];
  }
  for (size_t i = 0; i < length; ++i) {
    if (spec.space && i > 0) {
      out += ' ';
      if (spec.sharp) {
        out += '0';
        out += digits[16];
      }
    }
    const auto c = static_cast<unsigned char>(b[i]);
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  if (pad && spec.minus) AppendPadding(out, pad, ' ');
}

}  // namespace

// ---- Formatter ------------------------------------------------------------

void Formatter::WritePadded(std::string_view text) { Pad(out_, spec_, text, true); }

void Formatter::BadVerb(std::string_view type_name, std::string_view value_text) {
  out_ += "%!";
  out_ += spec_.verb;
  out_ += '(';
  out_.append(type_name);
  out_ += '=';
  out_.append(value_text);
  out_ += ')';
}

void Formatter::FormatNil() {
  if (spec_.verb == 'v' || spec_.verb == 'T') {
    Pad(out_, spec_, "<nil>", true);
    return;
  }
  out_ += "%!";
  out_ += spec_.verb;
  out_ += "(<nil>)";
}

void Formatter::FormatString(std::string_view s) {
  switch (spec_.verb) {
    case 'v':
      if (spec_.sharp) {  // Go syntax: a quoted string
        std::string_view t = spec_.precision >= 0 ? TruncateRunes(s, spec_.precision) : s;
        Pad(out_, spec_, Quote(t), true);
        return;
      }
      [[fallthrough]];
    case 's':
      Pad(out_, spec_, spec_.precision >= 0 ? TruncateRunes(s, spec_.precision) : s, true);
      return;
    case 'q': {
      std::string_view t = spec_.precision >= 0 ? TruncateRunes(s, spec_.precision) : s;
      if (spec_.sharp && CanBackquote(t)) {
        Pad(out_, spec_, "`" + std::string(t) + "`", true);
      } else {
        Pad(out_, spec_, spec_.plus ? QuoteToAscii(t) : Quote(t), true);
      }
      return;
    }
    case 'x':
      HexBytes(out_, spec_, s, kLowerDigits);
      return;
    case 'X':
      HexBytes(out_, spec_, s, kUpperDigits);
      return;
    default:
      BadVerb("string", AsVerbV(spec_, [&](Formatter& f) { f.FormatString(s); }));
  }
}

void Formatter::FormatBytes(std::string_view bytes) {
  switch (spec_.verb) {
    case 's':
    case 'q':
    case 'x':
    case 'X':
      FormatString(bytes);
      return;
    case 'v':
    case 'd': {
      out_ += '[';
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out_ += ' ';
        FormatUnsigned(static_cast<unsigned char>(bytes[i]), "uint8");
      }
      out_ += ']';
      return;
    }
    default:
      BadVerb("[]uint8", AsVerbV(spec_, [&](Formatter& f) { f.FormatBytes(bytes); }));
  }
}

void Formatter::FormatBool(bool b) {
  if (spec_.verb == 't' || spec_.verb == 'v') {
    Pad(out_, spec_, b ? "true" : "false", true);
    return;
  }
  BadVerb("bool", b ? "true" : "false");
}

namespace {

// Go's fmt.fmtInteger: digits in `base`, with precision, sign and the
// "#" prefixes; zero padding to the width counts as precision.
void FormatInteger(std::string& out, FormatSpec spec, uint64_t u, int base, bool is_signed,
                   const char* digits) {
  const bool negative = is_signed && static_cast<int64_t>(u) < 0;
  if (negative) u = 0 - u;
  int prec = 0;
  if (spec.precision >= 0) {
    prec = spec.precision;
    if (prec == 0 && u == 0) {
      // "%.0d" of zero prints nothing but the padding.
      AppendPadding(out, spec.width, ' ');
      return;
    }
  } else if (spec.zero && !spec.minus && spec.width >= 0) {
    prec = spec.width;
    if (negative || spec.plus || spec.space) --prec;  // room for the sign
  }
  std::string buf;  // built backwards
  do {
    buf += digits[u % static_cast<uint64_t>(base)];
    u /= static_cast<uint64_t>(base);
  } while (u > 0);
  while (static_cast<int>(buf.size()) < prec) buf += '0';
  if (spec.sharp) {
    switch (base) {
      case 2:
        buf += "b0";
        break;
      case 8:
        if (buf.back() != '0') buf += '0';
        break;
      case 16:
        buf += digits[16];
        buf += '0';
        break;
      default:
        break;
    }
  }
  if (spec.verb == 'O') buf += "o0";
  if (negative) {
    buf += '-';
  } else if (spec.plus) {
    buf += '+';
  } else if (spec.space) {
    buf += ' ';
  }
  std::string text(buf.rbegin(), buf.rend());
  Pad(out, spec, text, false);
}

// Go's fmtUnicode: "U+0041", and with "#" the rune itself: "U+0041 'A'".
void FormatUnicode(std::string& out, const FormatSpec& spec, uint64_t u) {
  std::string hex;
  do {
    hex.insert(hex.begin(), kUpperDigits[u & 0xF]);
    u >>= 4;
  } while (u > 0);
  const int prec = spec.precision > 4 ? spec.precision : 4;
  if (static_cast<int>(hex.size()) < prec) hex.insert(0, static_cast<size_t>(prec) - hex.size(), '0');
  Pad(out, spec, "U+" + hex, false);
}

}  // namespace

void Formatter::FormatSigned(int64_t v, std::string_view type_name) {
  const auto u = static_cast<uint64_t>(v);
  switch (spec_.verb) {
    case 'v': {
      FormatSpec s = spec_;
      s.sharp = false;  // %#v of a signed number is plain decimal
      s.plus = false;   // %+v is a flagless format of its own
      FormatInteger(out_, s, u, 10, true, kLowerDigits);
      return;
    }
    case 'd':
      FormatInteger(out_, spec_, u, 10, true, kLowerDigits);
      return;
    case 'b':
      FormatInteger(out_, spec_, u, 2, true, kLowerDigits);
      return;
    case 'o':
    case 'O':
      FormatInteger(out_, spec_, u, 8, true, kLowerDigits);
      return;
    case 'x':
      FormatInteger(out_, spec_, u, 16, true, kLowerDigits);
      return;
    case 'X':
      FormatInteger(out_, spec_, u, 16, true, kUpperDigits);
      return;
    case 'c':
    case 'q':
    case 'U':
      // Runes: a negative value is no rune at all.
      FormatUnsigned(v < 0 ? UINT64_MAX : u, type_name);
      return;
    default:
      BadVerb(type_name, AsVerbV(spec_, [&](Formatter& f) { f.FormatSigned(v, type_name); }));
  }
}

void Formatter::FormatUnsigned(uint64_t v, std::string_view type_name) {
  switch (spec_.verb) {
    case 'v': {
      FormatSpec s = spec_;
      s.plus = false;
      if (spec_.sharp) {  // Go syntax of an unsigned number: 0x hex
        FormatInteger(out_, s, v, 16, false, kLowerDigits);
      } else {
        FormatInteger(out_, s, v, 10, false, kLowerDigits);
      }
      return;
    }
    case 'd':
      FormatInteger(out_, spec_, v, 10, false, kLowerDigits);
      return;
    case 'b':
      FormatInteger(out_, spec_, v, 2, false, kLowerDigits);
      return;
    case 'o':
    case 'O':
      FormatInteger(out_, spec_, v, 8, false, kLowerDigits);
      return;
    case 'x':
      FormatInteger(out_, spec_, v, 16, false, kLowerDigits);
      return;
    case 'X':
      FormatInteger(out_, spec_, v, 16, false, kUpperDigits);
      return;
    case 'c': {
      const char32_t r = v > kMaxRune ? kRuneError : static_cast<char32_t>(v);
      Pad(out_, spec_, EncodeRune(r), true);
      return;
    }
    case 'q': {
      const char32_t r = v > kMaxRune ? kRuneError : static_cast<char32_t>(v);
      Pad(out_, spec_, spec_.plus ? QuoteRuneToAscii(r) : QuoteRune(r), true);
      return;
    }
    case 'U': {
      std::string text;
      FormatSpec s = spec_;
      s.width = -1;
      FormatUnicode(text, s, v);
      if (spec_.sharp && v <= kMaxRune && IsPrint(static_cast<char32_t>(v))) {
        text += " '";
        AppendRune(text, static_cast<char32_t>(v));
        text += '\'';
      }
      Pad(out_, spec_, text, false);
      return;
    }
    default:
      BadVerb(type_name, AsVerbV(spec_, [&](Formatter& f) { f.FormatUnsigned(v, type_name); }));
  }
}

namespace {

// Go's fmt.fmtFloat on top of the strconv text: sign, space flag, and zero
// padding that goes after the sign; infinities and NaN are never zero-padded.
void PadFloat(std::string& out, const FormatSpec& spec, std::string num) {
  if (num[0] != '-' && num[0] != '+') num.insert(num.begin(), '+');
  if (spec.space && num[0] == '+' && !spec.plus) num[0] = ' ';
  if (num[1] == 'I' || num[1] == 'N') {
    if (num[1] == 'N' && !spec.space && !spec.plus) num.erase(0, 1);
    Pad(out, spec, num, false);
    return;
  }
  if (spec.plus || num[0] != '+') {
    if (spec.zero && !spec.minus && spec.width > static_cast<int>(num.size())) {
      out += num[0];
      AppendPadding(out, spec.width - static_cast<int>(num.size()), '0');
      out.append(num, 1);
      return;
    }
    Pad(out, spec, num, true);
    return;
  }
  Pad(out, spec, std::string_view(num).substr(1), true);
}

template <typename F>
void FormatFloatOf(Formatter& f, F v, std::string_view type_name) {
  const FormatSpec& spec = f.spec();
  std::string num;
  switch (spec.verb) {
    case 'v': {
      FormatSpec s = spec;
      s.plus = false;
      s.sharp = false;
      PadFloat(f.out(), s, FloatText(v, 'g', -1));
      return;
    }
    case 'g':
    case 'G':
      num = FloatText(v, spec.verb, spec.precision);
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
      num = FloatText(v, spec.verb == 'F' ? 'f' : spec.verb, spec.precision >= 0 ? spec.precision : 6);
      break;
    default: {
      std::string text;
      FormatSpec s = spec;
      s.verb = 'v';
      s.sharp = false;
      Formatter vf(text, s);
      FormatFloatOf(vf, v, type_name);
      f.BadVerb(type_name, text);
      return;
    }
  }
  PadFloat(f.out(), spec, std::move(num));
}

}  // namespace

void Formatter::FormatDouble(double v, std::string_view type_name) {
  FormatFloatOf(*this, v, type_name);
}

// ---- FormatValue for standard types ---------------------------------------

namespace {
template <typename T>
constexpr std::string_view IntName() {
  if constexpr (std::is_same_v<T, int>) {
    return "int";
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, unsigned char>) {
    return "uint8";
  } else if constexpr (std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1) return "int8";
    if constexpr (sizeof(T) == 2) return "int16";
    if constexpr (sizeof(T) == 4) return "int32";
    return "int64";
  } else {
    if constexpr (sizeof(T) == 2) return "uint16";
    if constexpr (sizeof(T) == 4) return "uint32";
    return "uint64";
  }
}

template <typename T>
void FormatInt(Formatter& f, T v) {
  if constexpr (std::is_same_v<T, char> || std::is_unsigned_v<T>) {
    f.FormatUnsigned(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(v)), IntName<T>());
  } else {
    f.FormatSigned(static_cast<int64_t>(v), IntName<T>());
  }
}

constexpr std::string_view kErrorTypeName = "*errors.errorString";
constexpr std::string_view kDurationTypeName = "time.Duration";
}  // namespace

void FormatValue(Formatter& f, bool v) { f.FormatBool(v); }
void FormatValue(Formatter& f, char v) { FormatInt(f, v); }
void FormatValue(Formatter& f, signed char v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned char v) { FormatInt(f, v); }
void FormatValue(Formatter& f, short v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned short v) { FormatInt(f, v); }
void FormatValue(Formatter& f, int v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned v) { FormatInt(f, v); }
void FormatValue(Formatter& f, long v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned long v) { FormatInt(f, v); }
void FormatValue(Formatter& f, long long v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned long long v) { FormatInt(f, v); }
void FormatValue(Formatter& f, double v) { f.FormatDouble(v, "float64"); }
void FormatValue(Formatter& f, float v) { FormatFloatOf(f, v, "float32"); }
void FormatValue(Formatter& f, std::string_view v) { f.FormatString(v); }
void FormatValue(Formatter& f, const std::string& v) { f.FormatString(v); }
void FormatValue(Formatter& f, const char* v) {
  if (v == nullptr) {
    f.FormatNil();
  } else {
    f.FormatString(v);
  }
}
void FormatValue(Formatter& f, std::nullptr_t) { f.FormatNil(); }
void FormatValue(Formatter& f, const std::u16string& v) { f.FormatString(Utf16ToUtf8(v)); }
void FormatValue(Formatter& f, std::u16string_view v) { f.FormatString(Utf16ToUtf8(v)); }
void FormatValue(Formatter& f, const char16_t* v) {
  if (v == nullptr) {
    f.FormatNil();
  } else {
    f.FormatString(Utf16ToUtf8(v));
  }
}
void FormatValue(Formatter& f, char32_t v) { f.FormatSigned(static_cast<int32_t>(v), "int32"); }
#ifdef _WIN32
void FormatValue(Formatter& f, std::wstring_view v) { f.FormatString(WideToUtf8(v)); }
void FormatValue(Formatter& f, const std::wstring& v) { f.FormatString(WideToUtf8(v)); }
void FormatValue(Formatter& f, const wchar_t* v) {
  if (v == nullptr) {
    f.FormatNil();
  } else {
    f.FormatString(WideToUtf8(v));
  }
}
#endif
void FormatValue(Formatter& f, const std::vector<uint8_t>& v) {
  f.FormatBytes(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}
void FormatValue(Formatter& f, std::span<const uint8_t> v) {
  f.FormatBytes(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}

void FormatValue(Formatter& f, const Error& v) {
  if (!v) {
    f.FormatNil();
    return;
  }
  const FormatSpec& spec = f.spec();
  switch (spec.verb) {
    case 'v':
      if (spec.sharp) {
        // Go syntax of an error code (syscall.Errno) is its number in hex.
        if (auto code = v.os_code()) {
          f.FormatUnsigned(*code, "syscall.Errno");
          return;
        }
        FormatSpec s = spec;
        s.sharp = false;
        Formatter plain(f.out(), s);
        plain.FormatString(v.message());
        return;
      }
      f.FormatString(v.message());
      return;
    case 's':
    case 'q':
    case 'x':
    case 'X':
      f.FormatString(v.message());
      return;
    default:
      if (auto code = v.os_code()) {
        f.FormatUnsigned(*code, "syscall.Errno");
        return;
      }
      f.BadVerb(kErrorTypeName, AsVerbV(spec, [&](Formatter& vf) { vf.FormatString(v.message()); }));
  }
}

void FormatValue(Formatter& f, std::chrono::nanoseconds v) {
  switch (f.spec().verb) {
    case 'v':
      if (f.spec().sharp) {  // Go syntax: the number of nanoseconds
        f.FormatSigned(v.count(), kDurationTypeName);
        return;
      }
      [[fallthrough]];
    case 's':
    case 'q':
    case 'x':
    case 'X':
      f.FormatString(FormatDuration(v));
      return;
    case 'd':
    case 'b':
    case 'o':
    case 'O':
    case 'c':
    case 'U':
      f.FormatSigned(v.count(), kDurationTypeName);
      return;
    default:
      f.BadVerb(kDurationTypeName, AsVerbV(f.spec(), [&](Formatter& vf) { vf.FormatString(FormatDuration(v)); }));
  }
}

void FormatValue(Formatter& f, const void* p) {
  const auto u = reinterpret_cast<uintptr_t>(p);
  FormatSpec s = f.spec();
  switch (s.verb) {
    case 'v':
      if (u == 0) {
        f.FormatNil();
        return;
      }
      [[fallthrough]];
    case 'p':
      // 0x prefix unless "#" asks for bare digits.
      s.sharp = !s.sharp;
      s.verb = 'x';
      FormatInteger(f.out(), s, u, 16, false, kLowerDigits);
      return;
    case 'b':
    case 'o':
    case 'd':
    case 'x':
    case 'X': {
      Formatter n(f.out(), s);
      n.FormatUnsigned(u, "unsafe.Pointer");
      return;
    }
    default: {
      s.verb = 'p';
      std::string text;
      Formatter vf(text, s);
      FormatValue(vf, p);
      f.BadVerb("unsafe.Pointer", text);
    }
  }
}

// ---- type names -----------------------------------------------------------

namespace internal {

std::string_view BuiltinTypeName(const std::type_info& ti) {
  struct Known {
    const std::type_info& ti;
    std::string_view name;
  };
  static const Known kKnown[] = {
      {typeid(bool), "bool"},
      {typeid(char), IntName<char>()},
      {typeid(signed char), IntName<signed char>()},
      {typeid(unsigned char), IntName<unsigned char>()},
      {typeid(short), IntName<short>()},
      {typeid(unsigned short), IntName<unsigned short>()},
      {typeid(int), IntName<int>()},
      {typeid(unsigned), IntName<unsigned>()},
      {typeid(long), IntName<long>()},
      {typeid(unsigned long), IntName<unsigned long>()},
      {typeid(long long), IntName<long long>()},
      {typeid(unsigned long long), IntName<unsigned long long>()},
      {typeid(double), "float64"},
      {typeid(float), "float32"},
      {typeid(std::string), "string"},
      {typeid(std::string_view), "string"},
      {typeid(const char*), "string"},
      {typeid(char*), "string"},
      {typeid(std::u16string), "string"},
      {typeid(std::u16string_view), "string"},
      {typeid(const char16_t*), "string"},
      {typeid(char32_t), "int32"},
#ifdef _WIN32
      {typeid(std::wstring), "string"},
      {typeid(std::wstring_view), "string"},
      {typeid(const wchar_t*), "string"},
      {typeid(wchar_t*), "string"},
#endif
      {typeid(std::nullptr_t), "<nil>"},
      {typeid(Error), kErrorTypeName},
      {typeid(std::chrono::nanoseconds), kDurationTypeName},
      {typeid(std::chrono::microseconds), kDurationTypeName},
      {typeid(std::chrono::milliseconds), kDurationTypeName},
      {typeid(std::chrono::seconds), kDurationTypeName},
      {typeid(std::chrono::minutes), kDurationTypeName},
      {typeid(std::chrono::hours), kDurationTypeName},
      {typeid(const void*), "unsafe.Pointer"},
      {typeid(void*), "unsafe.Pointer"},
      {typeid(std::vector<uint8_t>), "[]uint8"},
      {typeid(std::span<const uint8_t>), "[]uint8"},
  };
  for (const Known& k : kKnown) {
    if (k.ti == ti) return k.name;
  }
  return {};
}

std::string DemangledTypeName(const std::type_info& ti) {
#if defined(__GNUG__)
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status), &std::free);
  if (status == 0 && name) return name.get();
#endif
  return ti.name();
}

}  // namespace internal

}  // namespace orvane::base
