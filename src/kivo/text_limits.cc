/*
 * Text helpers for tray strings: truncation counted in UTF-16 units, and NUL substitution.
 */
#include "kivo/text_limits.h"

#include "base/utf.h"

namespace orvane::kivo {

std::string TruncateUtf16Units(std::string_view text, size_t max_units) {
  size_t units = 0, i = 0;
  while (i < text.size()) {
    base::DecodedRune r = base::DecodeRune(text.substr(i));
    // A rune above 0xFFFF needs a surrogate pair. With max_units 2, "a" followed by such a rune
    // yields just "a", because 1 + 2 is over the limit.
    size_t need = r.rune > 0xFFFF ? 2 : 1;
    if (units + need > max_units) break;
    units += need;
    i += r.size;
  }
  return std::string(text.substr(0, i));
}

std::string ReplaceNul(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\0') {
      out += "\xE2\x90\x80";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orvane::kivo
