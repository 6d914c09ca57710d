// Formatter: how texts, bools and absent values print for one directive,
// following Go's fmt (fmt/format.go and fmt/print.go). Numbers are in
// format_number.cc, the standard types' FormatValue in format_value.cc.
#include "base/format.h"

#include "base/format_internal.h"
#include "base/quote.h"
#include "base/utf.h"

namespace orvane::base {

namespace internal {

// Width is measured in runes, as Go does, so "héllo" (6 bytes) counts as 5.
size_t RuneCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(DecodeRune(s).size);
    ++n;
  }
  return n;
}

// Returns a prefix view of s holding at most `runes` runes. Zero gives an empty view, and a
// shorter text is returned whole.
std::string_view TruncateRunes(std::string_view s, int runes) {
  std::string_view rest = s;
  for (int i = 0; i < runes && !rest.empty(); ++i) rest.remove_prefix(DecodeRune(rest).size);
  return s.substr(0, s.size() - rest.size());
}

// A zero or negative n writes nothing, so callers can pass width minus length directly.
void AppendPadding(std::string& out, int n, char c) {
  if (n > 0) out.append(static_cast<size_t>(n), c);
}

// The '-' flag takes precedence over zero fill. With width 5, "ab" becomes "   ab", with '-' it
// becomes "ab   ", and with '0' it becomes "000ab" when allow_zero is set.
void Pad(std::string& out, const FormatDirective& directive, std::string_view text, bool allow_zero) {
  if (directive.width < 0) {
    out.append(text);
    return;
  }
  const int n = directive.width - static_cast<int>(RuneCount(text));
  if (n <= 0) {
    out.append(text);
  } else if (directive.minus) {
    out.append(text);
    AppendPadding(out, n, ' ');
  } else {
    AppendPadding(out, n, allow_zero && directive.zero ? '0' : ' ');
    out.append(text);
  }
}

}  // namespace internal

namespace {

using internal::AppendPadding;
using internal::AsVerbV;
using internal::kLowerDigits;
using internal::kUpperDigits;
using internal::Pad;
using internal::TruncateRunes;

// Byte sequences as hex for %x / %X (Go's fmtSbx).
void HexBytes(std::string& out, const FormatDirective& directive, std::string_view b, const char* digits) {
  // Precision limits the bytes encoded, not the runes; for example, %.2x of "abc" gives "6162".
  size_t length = b.size();
  if (directive.precision >= 0 && static_cast<size_t>(directive.precision) < length) {
    length = static_cast<size_t>(directive.precision);
  }
  size_t width = 2 * length;
  if (width == 0) {
    // Go still writes the padding of an empty text.
    if (directive.width > 0) AppendPadding(out, directive.width, directive.zero && !directive.minus ? '0' : ' ');
    return;
  }
  // With ' ', bytes are separated by spaces and '#' prefixes each byte. For "ab" under "% #x", the
  // width goes 4, then 8, then 9, matching "0x61 0x62".
  if (directive.space) {
    if (directive.sharp) width *= 2;
    width += length - 1;
  } else if (directive.sharp) {
    width += 2;
  }
  // Padding fills what the width leaves; fill that goes on the left is written before the prefix.
  const int pad = directive.width > static_cast<int>(width) ? directive.width - static_cast<int>(width) : 0;
  if (pad && !directive.minus) AppendPadding(out, pad, directive.zero ? '0' : ' ');
  if (directive.sharp) {
    out += '0';
    out += digits[16];
  }
  for (size_t i = 0; i < length; ++i) {
    if (directive.space && i > 0) {
      out += ' ';
      if (directive.sharp) {
        out += '0';
        out += digits[16];
      }
    }
    const auto c = static_cast<unsigned char>(b[i]);
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  if (pad && directive.minus) AppendPadding(out, pad, ' ');
}


}  // namespace

// ---- Formatter ------------------------------------------------------------

void Formatter::WritePadded(std::string_view text) { Pad(out_, directive_, text, true); }

// Produces Go's bad-verb form, for example %!d(string=hi).
void Formatter::BadVerb(std::string_view type_name, std::string_view value_text) {
  out_ += "%!";
  out_ += directive_.verb;
  out_ += '(';
  out_.append(type_name);
  out_ += '=';
  out_.append(value_text);
  out_ += ')';
}

// Only %v and %T pad "<nil>"; %d, for example, yields "%!d(<nil>)" with no padding.
void Formatter::FormatNil() {
  if (directive_.verb == 'v' || directive_.verb == 'T') {
    Pad(out_, directive_, "<nil>", true);
    return;
  }
  out_ += "%!";
  out_ += directive_.verb;
  out_ += "(<nil>)";
}

void Formatter::FormatString(std::string_view s) {
  switch (directive_.verb) {
    case 'v':
      if (directive_.sharp) {  // Go syntax: a quoted string
        // Truncation comes before quoting, so quotes and escapes do not count toward the
        // precision.
        std::string_view t = directive_.precision >= 0 ? TruncateRunes(s, directive_.precision) : s;
        Pad(out_, directive_, Quote(t), true);
        return;
      }
      [[fallthrough]];
    case 's':
      Pad(out_, directive_, directive_.precision >= 0 ? TruncateRunes(s, directive_.precision) : s, true);
      return;
    case 'q': {
      std::string_view t = directive_.precision >= 0 ? TruncateRunes(s, directive_.precision) : s;
      // Back-quotes are used only when CanBackquote accepts the truncated text; otherwise '+'
      // selects ASCII-only quoting.
      if (directive_.sharp && CanBackquote(t)) {
        Pad(out_, directive_, "`" + std::string(t) + "`", true);
      } else {
        Pad(out_, directive_, directive_.plus ? QuoteToAscii(t) : Quote(t), true);
      }
      return;
    }
    case 'x':
      HexBytes(out_, directive_, s, kLowerDigits);
      return;
    case 'X':
      HexBytes(out_, directive_, s, kUpperDigits);
      return;
    default:
      BadVerb("string", AsVerbV(directive_, [&](Formatter& f) { f.FormatString(s); }));
  }
}

void Formatter::FormatBytes(std::string_view bytes) {
  switch (directive_.verb) {
    case 's':
    case 'q':
    case 'x':
    case 'X':
      // Text verbs go through FormatString, so a []byte and a string with the same bytes print
      // alike.
      FormatString(bytes);
      return;
    case 'v':
    case 'd': {
      out_ += '[';
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out_ += ' ';
        // Each byte is formatted with the whole directive, so width applies per element; {1,2}
        // under %v gives "[1 2]".
        FormatUnsigned(static_cast<unsigned char>(bytes[i]), "uint8");
      }
      out_ += ']';
      return;
    }
    default:
      BadVerb("[]uint8", AsVerbV(directive_, [&](Formatter& f) { f.FormatBytes(bytes); }));
  }
}

void Formatter::FormatBool(bool b) {
  if (directive_.verb == 't' || directive_.verb == 'v') {
    Pad(out_, directive_, b ? "true" : "false", true);
    return;
  }
  // Any other verb gives the bad-verb form, for example %d of true prints "%!d(bool=true)".
  BadVerb("bool", b ? "true" : "false");
}


}  // namespace orvane::base
