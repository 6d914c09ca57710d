// URL parsing, reference resolution and the two escaping functions.
//  - A URL that parses is written back by String() as a text that parses to
//    the same parts (what the HTTP client sends is what was parsed).
//  - Resolving any reference against a parsed URL gives a URL with the same
//    property.
//  - QueryUnescape(QueryEscape(s)) == s; PathEscape(s) percent-decodes to s
//    and keeps only the bytes it promises to keep.
// Input: the text; its first line is also the base URL for the rest as a
// reference.
#include <cctype>
#include <string>

#include "base/format.h"
#include "common/check.h"
#include "net/url/url.h"

namespace orvane::net::url {
namespace {

std::string Describe(const Url& u) {
  return base::Sprintf("scheme=%q user=%q password=%q(%v) host=%q port=%q path=%q query=%q(%v) fragment=%q", u.scheme,
                       u.user, u.password, u.has_password, u.host, u.port, u.path, u.query, u.has_query, u.fragment);
}

// Written out and parsed again, `u` keeps its parts. A URL without an
// authority ("mailto:x") is not written by String() (which always adds
// "//"), so it is not checked.
void CheckWritesBack(const Url& u, std::string_view from) {
  if (u.host.empty()) return;
  std::string text = u.String();
  auto again = Parse(text);
  FUZZ_CHECK(again.has_value(), base::Sprintf("%q parsed, its String() %q does not: %s", from, text,
                                              again ? "" : again.error().message()));
  FUZZ_CHECK(Describe(*again) == Describe(u),
             base::Sprintf("%q -> %q\n  before: %s\n  after:  %s", from, text, Describe(u), Describe(*again)));
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // PathEscape writes upper case only
}

void CheckEscapes(std::string_view s) {
  std::string q = QueryEscape(s);
  auto back = QueryUnescape(q);
  FUZZ_CHECK(back.has_value() && *back == s, base::Sprintf("QueryEscape(%q) = %q does not unescape back", s, q));

  std::string p = PathEscape(s);
  std::string decoded;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '%') {
      FUZZ_CHECK(i + 2 < p.size(), base::Sprintf("PathEscape(%q) = %q ends inside an escape", s, p));
      int hi = Hex(p[i + 1]), lo = Hex(p[i + 2]);
      FUZZ_CHECK(hi >= 0 && lo >= 0, base::Sprintf("PathEscape(%q) = %q", s, p));
      decoded.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      auto c = static_cast<unsigned char>(p[i]);
      FUZZ_CHECK(c < 0x80 && (std::isalnum(c) || std::string_view("-._~$&+:=@").find(p[i]) != std::string_view::npos),
                 base::Sprintf("PathEscape(%q) = %q keeps %q", s, p, std::string(1, p[i])));
      decoded.push_back(p[i]);
    }
  }
  FUZZ_CHECK(decoded == s, base::Sprintf("PathEscape(%q) = %q", s, p));
}

}  // namespace
}  // namespace orvane::net::url

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane::net::url;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckEscapes(text);

  auto u = Parse(text);
  if (u) CheckWritesBack(*u, text);

  size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return 0;
  auto base = Parse(text.substr(0, nl));
  if (!base) return 0;
  CheckWritesBack(*base, text.substr(0, nl));
  std::string_view ref = text.substr(nl + 1);
  auto resolved = ResolveReference(*base, ref);
  if (resolved) CheckWritesBack(*resolved, ref);
  return 0;
}
