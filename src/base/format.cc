// Formatter: how texts, bools and absent values print for one directive,
// following Go's fmt (fmt/format.go and fmt/print.go). Numbers are in
// format_number.cc, the standard types' FormatValue in format_value.cc.
#include "base/format.h"

#include "base/format_internal.h"
#include "base/quote.h"
#include "base/utf.h"

namespace orvane::base {

namespace internal {

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(DecodeRune(s).size);
    ++n;
  }
  return n;
}

std::string_view TruncateRunes(std::string_view s, int runes) {
  std::string_view rest = s;
  for (int i = 0; i < runes && !rest.empty(); ++i) rest.remove_prefix(DecodeRune(rest).size);
  return s.substr(0, s.size() - rest.size());
}

void AppendPadding(std::string& out, int n, char c) {
  if (n > 0) out.append(static_cast<size_t>(n), c);
}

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

}  // namespace internal

namespace {

using internal::AppendPadding;
using internal::AsVerbV;
using internal::kLowerDigits;
using internal::kUpperDigits;
using internal::Pad;
using internal::TruncateRunes;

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


}  // namespace orvane::base
