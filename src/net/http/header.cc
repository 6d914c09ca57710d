/*
 * Implements header-field lookup and editing over a vector of name/value pairs. Names are matched
 * with base::EqualFoldAscii in a linear scan on each call. Set, Add and Del change the vector in
 * place, while Get, Has, Values and HasToken only read it. ValidFieldName checks one name against
 * the HTTP token characters.
 */
#include "net/http/header.h"

#include <cctype>

#include "base/strings.h"

namespace orvane::net::http {

bool ValidFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    // isalnum may accept bytes above 0x7f under some locales, so the second test keeps letters and
    // digits to ASCII.
    if (std::isalnum(c) && c < 0x80) continue;
    switch (ch) {
      case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
      case '^': case '_': case '`': case '|': case '~':
        continue;
      default:
        return false;
    }
  }
  return true;
}

Header::Header(std::initializer_list<Field> fields) : fields_(fields) {}

void Header::Set(std::string_view name, std::string_view value) {
  for (auto it = fields_.begin(); it != fields_.end(); ++it) {
    if (!base::EqualFoldAscii(it->first, name)) continue;
    // The first match keeps its position and its original name spelling; only its value changes.
    it->second = value;
    // Drop the remaining values of the name.
    for (auto j = it + 1; j != fields_.end();) {
      // Later matches are erased. Fields A:1, a:2, A:3 followed by Set("A", "x") leave only A:x.
      j = base::EqualFoldAscii(j->first, name) ? fields_.erase(j) : j + 1;
    }
    return;
  }
  fields_.emplace_back(std::string(name), std::string(value));
}

void Header::Add(std::string_view name, std::string_view value) {
  for (const Field& f : fields_) {
    if (base::EqualFoldAscii(f.first, name)) {
      // The new field copies the spelling of the first existing match and goes at the end, after
      // any other fields.
      fields_.emplace_back(f.first, std::string(value));
      return;
    }
  }
  fields_.emplace_back(std::string(name), std::string(value));
}

void Header::Del(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return base::EqualFoldAscii(f.first, name); });
}

std::string Header::Get(std::string_view name) const {
  for (const Field& f : fields_) {
    // Only the first matching value is returned, as a copy.
    if (base::EqualFoldAscii(f.first, name)) return f.second;
  }
  return {};
}

bool Header::Has(std::string_view name) const {
  for (const Field& f : fields_) {
    if (base::EqualFoldAscii(f.first, name)) return true;
  }
  return false;
}

std::vector<std::string> Header::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const Field& f : fields_) {
    if (base::EqualFoldAscii(f.first, name)) out.push_back(f.second);
  }
  return out;
}

bool Header::HasToken(std::string_view name, std::string_view token) const {
  for (const Field& f : fields_) {
    if (!base::EqualFoldAscii(f.first, name)) continue;
    // The value "keep-alive, Close" with token "close" splits at the comma, is trimmed of spaces
    // and tabs to "Close", and matches without regard to case.
    std::string_view v = f.second;
    while (!v.empty()) {
      size_t comma = v.find(',');
      std::string_view part = v.substr(0, comma);
      while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
      while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
      if (base::EqualFoldAscii(part, token)) return true;
      // A value with no comma left is checked as a single last part.
      if (comma == std::string_view::npos) break;
      v.remove_prefix(comma + 1);
    }
  }
  return false;
}

}  // namespace orvane::net::http
