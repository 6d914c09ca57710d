// Numbers for one directive: integers, runes and floats, following Go's
// fmt.fmtInteger, fmtC, fmtQc, fmtUnicode and fmtFloat.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "base/format.h"
#include "base/format_internal.h"
#include "base/quote.h"
#include "base/utf.h"

namespace orvane::base {

namespace {

using internal::AppendPadding;
using internal::AsVerbV;
using internal::FormatInteger;
using internal::kLowerDigits;
using internal::kMaxRune;
using internal::kRuneError;
using internal::kUpperDigits;
using internal::Pad;

// Returns the UTF-8 bytes of one rune as a string, so %c can hand it to Pad like any other text.
std::string EncodeRune(char32_t r) {
  std::string s;
  AppendRune(s, r);
  return s;
}


// Splits a shortest scientific text "d.ddde±XX" into its exponent.
int ScientificExponent(std::string_view sci) {
  // Reads the signed exponent after 'e', since atoi accepts a leading sign: "1.5e-07" gives -7.
  // Text without an 'e' gives 0.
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
  // 'E' and 'G' are folded to 'e' and 'g' so the switch handles three cases. `upper` remembers the
  // case so the exponent letter can be raised at the end.
  const char lower_verb = upper ? static_cast<char>(verb + ('a' - 'A')) : verb;
  // Infinities keep an explicit sign. PadFloat relies on num[1] being 'I' or 'N' to recognise
  // them, and NaN gets its '+' added there.
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (std::isnan(v)) return "NaN";
  switch (lower_verb) {
    case 'e':
      // A negative precision asks for the shortest text that reads back exactly. Otherwise exactly
      // `prec` digits follow the point.
      r = prec < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
                   : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec);
      break;
    case 'f':
      r = prec < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                   : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
      break;
    default: {  // 'g'
      if (prec >= 0) {
        // Precision 0 under 'g' is taken as one significant digit.
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec == 0 ? 1 : prec);
        break;
      }
      // Shortest: Go switches to the exponent form when the exponent is
      // below -4 or at least 6, keeping every significant digit.
      r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
      // The exponent of the shortest scientific text picks the form. For 1234567.0 the text is
      // "1.234567e+06" with exponent 6, so it stays scientific. For 0.0001 the text is "1e-04"
      // with exponent -4, so it is reprinted as fixed "0.0001".
      const int exp = ScientificExponent(std::string_view(buf, r.ptr - buf));
      if (exp >= -4 && exp < 6) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
      }
      break;
    }
  }
  std::string s(buf, r.ptr);
  // Inf and NaN returned earlier and no hex digits occur here, so any 'e' left is the exponent
  // marker.
  if (upper) {
    for (char& c : s) {
      if (c == 'e') c = 'E';
    }
  }
  return s;
}


}  // namespace

void internal::FormatInteger(std::string& out, FormatDirective directive, uint64_t u, int base, bool is_signed,
                   const char* digits) {
  const bool negative = is_signed && static_cast<int64_t>(u) < 0;
  // Negation is done in unsigned arithmetic, which also covers INT64_MIN: 0x8000000000000000
  // negates to itself, which is the correct magnitude 9223372036854775808.
  if (negative) u = 0 - u;
  int prec = 0;
  if (directive.precision >= 0) {
    prec = directive.precision;
    if (prec == 0 && u == 0) {
      // "%.0d" of zero prints nothing but the padding.
      AppendPadding(out, directive.width, ' ');
      return;
    }
  } else if (directive.zero && !directive.minus && directive.width >= 0) {
    // Zero padding becomes a minimum digit count. Take "%05d" of -42: prec is 5, then 4 after
    // leaving room for the sign. The digits "24" are extended to "2400", and reversing after the
    // sign gives "-0042". Pad then has nothing to add.
    prec = directive.width;
    if (negative || directive.plus || directive.space) --prec;  // room for the sign
  }
  // Digits are appended least significant first, and prefixes and sign are appended in reverse
  // ("b0" for "0b"). The single reversal at the end puts everything in order.
  std::string buf;  // built backwards
  do {
    buf += digits[u % static_cast<uint64_t>(base)];
    u /= static_cast<uint64_t>(base);
  } while (u > 0);
  while (static_cast<int>(buf.size()) < prec) buf += '0';
  if (directive.sharp) {
    switch (base) {
      case 2:
        buf += "b0";
        break;
      case 8:
        // With '#', a leading 0 is added only if the digits don't already start with one: 8
        // becomes "010", while 0 stays "0".
        if (buf.back() != '0') buf += '0';
        break;
      case 16:
        // digits[16] is 'x' or 'X' depending on the table, so %#X yields "0X".
        buf += digits[16];
        buf += '0';
        break;
      default:
        break;
    }
  }
  if (directive.verb == 'O') buf += "o0";
  if (negative) {
    buf += '-';
  } else if (directive.plus) {
    buf += '+';
  } else if (directive.space) {
    buf += ' ';
  }
  std::string text(buf.rbegin(), buf.rend());
  // Zero padding has already been folded into the digits, so Pad is told to fill with spaces only.
  Pad(out, directive, text, false);
}

namespace {

// Go's fmtUnicode: "U+0041", and with "#" the rune itself: "U+0041 'A'".
void FormatUnicode(std::string& out, const FormatDirective& directive, uint64_t u) {
  std::string hex;
  do {
    // Hex digits are inserted at the front so they come out most significant first. The do-loop
    // gives 0 one digit.
    hex.insert(hex.begin(), kUpperDigits[u & 0xF]);
    u >>= 4;
  } while (u > 0);
  // At least four digits are printed, or the precision if it is larger. For example, 0x41 becomes
  // "0041", giving "U+0041".
  const int prec = directive.precision > 4 ? directive.precision : 4;
  if (static_cast<int>(hex.size()) < prec) hex.insert(0, static_cast<size_t>(prec) - hex.size(), '0');
  Pad(out, directive, "U+" + hex, false);
}

}  // namespace

void Formatter::FormatSigned(int64_t v, std::string_view type_name) {
  // The bits are reinterpreted unchanged; FormatInteger recovers the sign because `is_signed` is
  // true.
  const auto u = static_cast<uint64_t>(v);
  switch (directive_.verb) {
    case 'v': {
      FormatDirective s = directive_;
      s.sharp = false;  // %#v of a signed number is plain decimal
      s.plus = false;   // %+v is a flagless format of its own
      FormatInteger(out_, s, u, 10, true, kLowerDigits);
      return;
    }
    case 'd':
      FormatInteger(out_, directive_, u, 10, true, kLowerDigits);
      return;
    case 'b':
      FormatInteger(out_, directive_, u, 2, true, kLowerDigits);
      return;
    case 'o':
    case 'O':
      FormatInteger(out_, directive_, u, 8, true, kLowerDigits);
      return;
    case 'x':
      FormatInteger(out_, directive_, u, 16, true, kLowerDigits);
      return;
    case 'X':
      FormatInteger(out_, directive_, u, 16, true, kUpperDigits);
      return;
    case 'c':
    case 'q':
    case 'U':
      // Runes: a negative value is no rune at all.
      FormatUnsigned(v < 0 ? UINT64_MAX : u, type_name);
      return;
    default:
      // For any other verb, the same value is reformatted under %v with the same flags minus '#',
      // and BadVerb wraps that text with the type name.
      BadVerb(type_name, AsVerbV(directive_, [&](Formatter& f) { f.FormatSigned(v, type_name); }));
  }
}

void Formatter::FormatUnsigned(uint64_t v, std::string_view type_name) {
  switch (directive_.verb) {
    case 'v': {
      FormatDirective s = directive_;
      s.plus = false;
      if (directive_.sharp) {  // Go syntax of an unsigned number: 0x hex
        // `sharp` is still set, so FormatInteger adds the prefix: 255 prints "0xff".
        FormatInteger(out_, s, v, 16, false, kLowerDigits);
      } else {
        FormatInteger(out_, s, v, 10, false, kLowerDigits);
      }
      return;
    }
    case 'd':
      FormatInteger(out_, directive_, v, 10, false, kLowerDigits);
      return;
    case 'b':
      FormatInteger(out_, directive_, v, 2, false, kLowerDigits);
      return;
    case 'o':
    case 'O':
      FormatInteger(out_, directive_, v, 8, false, kLowerDigits);
      return;
    case 'x':
      FormatInteger(out_, directive_, v, 16, false, kLowerDigits);
      return;
    case 'X':
      FormatInteger(out_, directive_, v, 16, false, kUpperDigits);
      return;
    case 'c': {
      // Values past the Unicode range are replaced by U+FFFD before encoding.
      const char32_t r = v > kMaxRune ? kRuneError : static_cast<char32_t>(v);
      Pad(out_, directive_, EncodeRune(r), true);
      return;
    }
    case 'q': {
      const char32_t r = v > kMaxRune ? kRuneError : static_cast<char32_t>(v);
      // With '+' the quoted form is kept to ASCII.
      Pad(out_, directive_, directive_.plus ? QuoteRuneToAscii(r) : QuoteRune(r), true);
      return;
    }
    case 'U': {
      std::string text;
      FormatDirective s = directive_;
      // The width is cleared here so padding is applied once, at the end, to the whole text
      // including any " 'A'" suffix. For example, "%#10U" of 'A' is exactly ten characters and
      // gets no padding.
      s.width = -1;
      FormatUnicode(text, s, v);
      if (directive_.sharp && v <= kMaxRune && IsPrint(static_cast<char32_t>(v))) {
        text += " '";
        AppendRune(text, static_cast<char32_t>(v));
        text += '\'';
      }
      Pad(out_, directive_, text, false);
      return;
    }
    default:
      BadVerb(type_name, AsVerbV(directive_, [&](Formatter& f) { f.FormatUnsigned(v, type_name); }));
  }
}

namespace {

// Go's fmt.fmtFloat on top of the strconv text: sign, space flag, and zero
// padding that goes after the sign; infinities and NaN are never zero-padded.
void PadFloat(std::string& out, const FormatDirective& directive, std::string num) {
  // Every text is given a sign character, so num[0] is always a sign and num[1] the first
  // character after it.
  if (num[0] != '-' && num[0] != '+') num.insert(num.begin(), '+');
  if (directive.space && num[0] == '+' && !directive.plus) num[0] = ' ';
  if (num[1] == 'I' || num[1] == 'N') {
    if (num[1] == 'N' && !directive.space && !directive.plus) num.erase(0, 1);
    Pad(out, directive, num, false);
    return;
  }
  if (directive.plus || num[0] != '+') {
    // Zeros go between the sign and the digits. For "%08.2f" of -3.5, num is "-3.50", and the
    // output is "-" + "000" + "3.50", giving "-0003.50".
    if (directive.zero && !directive.minus && directive.width > static_cast<int>(num.size())) {
      out += num[0];
      AppendPadding(out, directive.width - static_cast<int>(num.size()), '0');
      out.append(num, 1);
      return;
    }
    Pad(out, directive, num, true);
    return;
  }
  // For a positive value with no '+' flag, the added '+' is dropped before ordinary padding.
  Pad(out, directive, std::string_view(num).substr(1), true);
}

template <typename F>
void FormatFloatOf(Formatter& f, F v, std::string_view type_name) {
  const FormatDirective& directive = f.directive();
  std::string num;
  switch (directive.verb) {
    case 'v': {
      FormatDirective s = directive;
      s.plus = false;
      s.sharp = false;
      // %v uses the shortest 'g' form, with '+' and '#' cleared.
      PadFloat(f.out(), s, FloatText(v, 'g', -1));
      return;
    }
    case 'g':
    case 'G':
      num = FloatText(v, directive.verb, directive.precision);
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
      // %e and %f default to six digits after the point; 'F' is passed on as 'f'.
      num = FloatText(v, directive.verb == 'F' ? 'f' : directive.verb, directive.precision >= 0 ? directive.precision : 6);
      break;
    default: {
      std::string text;
      FormatDirective s = directive;
      s.verb = 'v';
      s.sharp = false;
      // An unknown verb is rendered again under %v in a nested Formatter writing to `text`, and
      // BadVerb receives that text.
      Formatter vf(text, s);
      FormatFloatOf(vf, v, type_name);
      f.BadVerb(type_name, text);
      return;
    }
  }
  PadFloat(f.out(), directive, std::move(num));
}

}  // namespace

void Formatter::FormatDouble(double v, std::string_view type_name) {
  FormatFloatOf(*this, v, type_name);
}

void internal::FormatFloat32(Formatter& f, float v, std::string_view type_name) {
  FormatFloatOf(f, v, type_name);
}

}  // namespace orvane::base
