/*
 * Appends compact JSON to a caller-owned string. Each value or key method first calls Separate,
 * which reads first_ and after_key_ to decide whether a comma goes before it. BeginObject and
 * BeginArray set first_ so the first member gets no comma, and the End methods clear it so a
 * following sibling does. The writer tracks no nesting, so callers must pair Begin and End calls
 * and give each object value a Key first.
 */
#include "types/jsoncodec/writer.h"

#include <charconv>

#include "base/utf.h"

namespace orvane::jsoncodec {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// ASCII bytes that need no escape (the daemon's encoder escapes <, >, & too).
constexpr bool SafeAscii(unsigned char c) {
  return c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&' && c < 0x80;
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t start = 0;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (SafeAscii(c)) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      // Flushes the run of unescaped bytes since start before writing the escape, so plain text is
      // copied in bulk.
      out.append(s.substr(start, i - start));
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
      }
      start = ++i;
      continue;
    }
    base::DecodedRune r = base::DecodeRune(s.substr(i));
    // A one-byte U+FFFD result marks a single invalid byte, which alone is replaced before
    // decoding resumes at the next byte. A correctly encoded U+FFFD is three bytes and is copied
    // unchanged.
    if (r.rune == 0xFFFD && r.size == 1) {
      out.append(s.substr(start, i - start));
      out.append("\\ufffd");
      start = ++i;
      continue;
    }
    if (r.rune == 0x2028 || r.rune == 0x2029) {
      out.append(s.substr(start, i - start));
      out.append(r.rune == 0x2028 ? "\\u2028" : "\\u2029");
      i += r.size;
      start = i;
      continue;
    }
    // Other valid multi-byte characters stay in the pending run and are copied as they are.
    i += r.size;
  }
  out.append(s.substr(start));
  out.push_back('"');
}

void Writer::Separate() {
  if (after_key_) {
    after_key_ = false;
  } else if (!first_) {
    out_.push_back(',');
  }
  first_ = false;
}

void Writer::Null() {
  Separate();
  out_.append("null");
}

void Writer::Bool(bool b) {
  Separate();
  out_.append(b ? "true" : "false");
}

void Writer::Int(int64_t v) {
  Separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::Uint(uint64_t v) {
  Separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::String(std::string_view s) {
  Separate();
  AppendQuoted(out_, s);
}

void Writer::RawValue(std::string_view json) {
  Separate();
  out_.append(json);
}

void Writer::BeginObject() {
  Separate();
  out_.push_back('{');
  first_ = true;
}

void Writer::Key(std::string_view name) {
  Separate();
  AppendQuoted(out_, name);
  out_.push_back(':');
  // Makes the value's Separate skip the comma, since the value follows the colon.
  after_key_ = true;
}

void Writer::EndObject() {
  out_.push_back('}');
  first_ = false;
}

void Writer::BeginArray() {
  Separate();
  out_.push_back('[');
  first_ = true;
}

void Writer::EndArray() {
  out_.push_back(']');
  first_ = false;
}

}  // namespace orvane::jsoncodec
