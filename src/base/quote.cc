#include "base/quote.h"

#include "base/utf.h"

namespace orvane::base {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char32_t kRuneError = 0xFFFD;
constexpr char32_t kMaxRune = 0x10FFFF;

bool ValidRune(char32_t r) { return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

void AppendHex(std::string& out, uint32_t v, int digits) {
  // Writes the low digits × 4 bits of v, most significant digit first, and drops any higher bits:
  // AppendHex(out, 0x1B, 2) appends "1b".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kLowerHex[(v >> shift) & 0xF];
}

void AppendEscapedRune(std::string& out, char32_t r, char quote, bool ascii_only) {
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (ascii_only) {
    if (r < 0x80 && IsPrint(r)) {
      out += static_cast<char>(r);
      return;
    }
  } else if (IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  // A control byte with no named escape, such as 0x1B, and DEL get two digits, so 0x1B prints as
  // "\x1b". Any other unprintable rune gets four digits below 0x10000 and eight above, as in
  // "\U000e0001" for 0xE0001.
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    AppendHex(out, r, 2);
  } else {
    if (!ValidRune(r)) r = kRuneError;
    if (r < 0x10000) {
      out += "\\u";
      AppendHex(out, r, 4);
    } else {
      out += "\\U";
      AppendHex(out, r, 8);
    }
  }
}

std::string QuoteWith(std::string_view s, char quote, bool ascii_only) {
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    // A real U+FFFD in the input is three bytes long, so only an invalid byte reaches this branch.
    if (d.size == 1 && d.rune == kRuneError) {
      // A byte that is not valid UTF-8 is shown as itself, not as U+FFFD.
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else {
      AppendEscapedRune(out, d.rune, quote, ascii_only);
    }
    s.remove_prefix(d.size);
  }
  out += quote;
  return out;
}

std::string QuoteRuneWith(char32_t r, bool ascii_only) {
  if (!ValidRune(r)) r = kRuneError;
  std::string out = "'";
  AppendEscapedRune(out, r, '\'', ascii_only);
  out += '\'';
  return out;
}

}  // namespace

std::string Quote(std::string_view s) { return QuoteWith(s, '"', false); }
std::string QuoteToAscii(std::string_view s) { return QuoteWith(s, '"', true); }
std::string QuoteRune(char32_t r) { return QuoteRuneWith(r, false); }
std::string QuoteRuneToAscii(char32_t r) { return QuoteRuneWith(r, true); }

bool CanBackquote(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    s.remove_prefix(d.size);
    // Any multi-byte rune passes except U+FEFF.
    if (d.size > 1) {
      if (d.rune == 0xFEFF) return false;
      continue;
    }
    if (d.rune == kRuneError) return false;
    if ((d.rune < ' ' && d.rune != '\t') || d.rune == '`' || d.rune == 0x7F) return false;
  }
  return true;
}

}  // namespace orvane::base
