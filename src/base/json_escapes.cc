#include "base/json_escapes.h"

#include <cstring>

namespace orvane::base {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the "\uXXXX" escape at json[i], or -1.
int EscapedUnit(std::string_view json, size_t i) {
  if (i > json.size() || json.size() - i < 6 || json[i] != '\\' || json[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int d = HexDigit(json[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool Leading(int u) { return u >= 0xD800 && u <= 0xDBFF; }
bool Trailing(int u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::optional<std::string> ReplaceLoneSurrogateEscapes(std::string_view json) {
  std::optional<std::string> out;
  size_t i = 0;
  while (i < json.size()) {
    // Backslashes only occur in strings in valid JSON, and each starts one
    // escape; outside strings the text is invalid whatever is rewritten.
    const void* hit = std::memchr(json.data() + i, '\\', json.size() - i);
    if (!hit) break;
    i = static_cast<size_t>(static_cast<const char*>(hit) - json.data());
    int u = EscapedUnit(json, i);
    if (u < 0) {
      i += 2;  // any other escape, "\\" included
      continue;
    }
    if (Leading(u) && Trailing(EscapedUnit(json, i + 6))) {
      i += 12;
      continue;
    }
    if (Leading(u) || Trailing(u)) {
      if (!out) out.emplace(json);
      out->replace(i, 6, "\\ufffd");
    }
    i += 6;
  }
  return out;
}

}  // namespace orvane::base
