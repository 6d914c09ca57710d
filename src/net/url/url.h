// URL parsing (Boost.URL underneath) and the escaping rules of the program.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::net::url {

// An absolute URL split into the parts HTTP needs. Components keep their
// encoded form except `user`, `password` and `host`, which are decoded.
struct Url {
  std::string scheme;  // lower case, e.g. "https"
  std::string user;
  std::string password;
  bool has_password = false;
  std::string host;  // without brackets for IPv6
  std::string port;  // "" when absent
  std::string path;  // encoded, "" or beginning with "/"
  std::string query;  // encoded, without "?"
  bool has_query = false;
  std::string fragment;  // encoded, without "#"

  // Port, or the scheme's default ("80", "443") when absent.
  std::string PortOrDefault() const;
  // "host:port" with the default port filled in and IPv6 in brackets.
  std::string HostPortOrDefault() const;
  // Host as written in a Host header: brackets for IPv6, the port only when given.
  std::string HostHeader() const;
  // Encoded path (at least "/") and query: the origin-form request target.
  std::string RequestUri() const;
  // The whole URL again (without fragment when `with_fragment` is false).
  std::string String(bool with_fragment = true) const;
  // The URL with user information shown as "user:xxxxx" like Go's Redacted.
  std::string Redacted() const;
};

// Parses an absolute URL ("scheme://host[:port]/path?query#fragment").
// A text without "//authority" is accepted when it has a scheme (like
// "mailto:x"). Errors: `parse "<text>": <reason>`; a host that fails
// CheckHost after decoding is refused here.
[[nodiscard]] base::Result<Url> Parse(std::string_view text);

// Checks a decoded host (no brackets) before it is dialled or written into
// a request: every byte must be an ASCII letter or digit or one of
// - . _ ~ ! $ & ' ( ) * + , ; = and, in an IPv6 literal (a host holding a
// colon), also : and % (a zone). Control characters, spaces, NUL, bytes
// above 0x7F and delimiters such as / ? # @ [ ] fail with
// `invalid character %q in host name` naming the first such byte.
[[nodiscard]] base::Error CheckHost(std::string_view host);

// Resolves `ref` (absolute, or relative like "/a", "b", "//h/p", "?q")
// against `base`, as a browser follows a Location header.
[[nodiscard]] base::Result<Url> ResolveReference(const Url& base, std::string_view ref);

// Escapes one path segment: ASCII letters and digits and - . _ ~ $ & + : = @
// stay; every other byte becomes "%" and two upper-case hex digits.
std::string PathEscape(std::string_view segment);

// Escapes a query component: ASCII letters, digits and - _ . ~ stay, a space
// becomes "+", every other byte "%XX" (upper case).
std::string QueryEscape(std::string_view component);

// Reverses QueryEscape ("+" is a space). Error on a malformed escape:
// `invalid URL escape "%zz"`.
[[nodiscard]] base::Result<std::string> QueryUnescape(std::string_view text);

}  // namespace orvane::net::url
