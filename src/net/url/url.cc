/*
 * Turns Boost.URL parses into Url values and adds the program's own refusals: any escape in a host
 * name, a text port that Boost reads as a relative path, and disallowed bytes in the decoded host.
 * Parse and ResolveReference both follow the same steps: parse, reject, copy with FromView, then
 * CheckHost. The Url methods rebuild host:port, request targets and the whole URL from the stored
 * parts, escaping user information again. The escape functions work on their own.
 */
#include "net/url/url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include <cctype>
#include <cstring>

#include "base/format.h"
#include "base/strings.h"

namespace orvane::net::url {
namespace {

Url FromView(const boost::urls::url_view& v) {
  Url u;
  u.scheme = base::AsciiLower(v.scheme());
  if (v.has_userinfo()) {
    u.user = v.user();
    u.has_password = v.has_password();
    if (u.has_password) u.password = v.password();
  }
  // For an IP literal the encoded host text is used with its brackets removed, so "[::1]" becomes
  // "::1".
  if (v.host_type() == boost::urls::host_type::ipv6 || v.host_type() == boost::urls::host_type::ipvfuture) {
    std::string h(v.encoded_host());
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    u.host = h;
  } else {
    u.host = v.host();
  }
  if (v.has_port()) u.port = v.port();
  u.path = v.encoded_path();
  u.has_query = v.has_query();
  if (u.has_query) u.query = v.encoded_query();
  if (v.has_fragment()) u.fragment = v.encoded_fragment();
  return u;
}

bool KeepInPath(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '$': case '&': case '+': case ':': case '=': case '@':
      return true;
    default:
      return false;
  }
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

// High nibble first: byte 0x2F gives "%2F" and a space gives "%20".
void AppendPercent(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHexUpper[c >> 4]);
  out.push_back(kHexUpper[c & 15]);
}

// User information keeps unreserved characters and sub-delimiters.
std::string EscapeUserInfo(std::string_view s) {
  // ':' and '@' are not kept, so a colon in a user name becomes "%3A" and cannot split user from
  // password, and an "@" becomes "%40".
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // strchr finds the terminating NUL too: a NUL byte must be escaped.
    if (std::isalnum(c) || (ch != '\0' && std::strchr("-._~!$&'()*+,;=", ch) != nullptr)) {
      out.push_back(ch);
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

// A host name is kept decoded, and written back and sent (Host field, dial
// address) as it is, so an escape in it could change what the URL names
// ("%40" an "@", "%2F" a "/", "%0D%0A" a header break). Like Go, escapes
// of ASCII bytes are refused; other bytes, which DNS names never hold, too.
// Returns the first escape, or "" when there is none.
std::string_view HostEscape(const boost::urls::url_view& v) {
  // Only registered names are scanned; IP literals are left to the parser and CheckHost. For
  // "a%40b" the result is "%40".
  if (v.host_type() != boost::urls::host_type::name) return {};
  std::string_view host = v.encoded_host();
  size_t pct = host.find('%');
  if (pct == std::string_view::npos) return {};
  return host.substr(pct, 3);
}

// Boost.URL 1.81 takes "http://h:x" as host "h", an empty port and path
// "x" (and resolving may give such a URL); written back, that names host
// "hx".
bool PathJoinsHost(const boost::urls::url_view& v) {
  return v.has_authority() && !v.encoded_path().empty() && !v.encoded_path().starts_with('/');
}

bool HostByteAllowed(char ch, bool ip6) {
  auto c = static_cast<unsigned char>(ch);
  // Bytes at or above 0x80 are refused before isalnum, so the result does not depend on the
  // locale.
  if (c >= 0x80) return false;
  if (std::isalnum(c)) return true;
  if (ch != '\0' && std::strchr("-._~!$&'()*+,;=", ch) != nullptr) return true;
  return ip6 && (ch == ':' || ch == '%');
}

}  // namespace

base::Error CheckHost(std::string_view host) {
  // Any colon marks an IPv6 literal and admits ':' and '%'; an empty host passes because the loop
  // never runs.
  bool ip6 = host.find(':') != std::string_view::npos;
  for (char ch : host) {
    if (!HostByteAllowed(ch, ip6)) {
      return base::Errorf("invalid character %q in host name", std::string(1, ch))
          .WithKind(base::ErrorKind::kInvalidArgument);
    }
  }
  return {};
}

std::string Url::PortOrDefault() const {
  if (!port.empty()) return port;
  // Other schemes have no default, so HostPortOrDefault gives "host:" for them.
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  return "";
}

std::string Url::HostPortOrDefault() const {
  // A colon means an IPv6 literal: host "::1" with scheme "https" and no port gives "[::1]:443".
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return h + ":" + PortOrDefault();
}

std::string Url::HostHeader() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!port.empty()) h += ":" + port;
  return h;
}

std::string Url::RequestUri() const {
  // An empty path becomes "/", and a present but empty query still adds "?", giving "/?".
  std::string out = path.empty() ? "/" : path;
  if (has_query) out += "?" + query;
  return out;
}

std::string Url::String(bool with_fragment) const {
  std::string out = scheme + "://";
  if (!user.empty() || has_password) {
    out += EscapeUserInfo(user);
    if (has_password) out += ":" + EscapeUserInfo(password);
    out += "@";
  }
  out += HostHeader();
  out += path;
  if (has_query) out += "?" + query;
  if (with_fragment && !fragment.empty()) out += "#" + fragment;
  return out;
}

std::string Url::Redacted() const {
  if (!has_password) return String();
  Url copy = *this;
  copy.password = "xxxxx";
  return copy.String();
}

base::Result<Url> Parse(std::string_view text) {
  auto r = boost::urls::parse_uri(text);
  if (r.has_error()) {
    return base::Fail(base::Errorf("parse %q: %s", text, r.error().message())
                          .WithKind(base::ErrorKind::kInvalidArgument));
  }
  // Runs on the encoded host before FromView, since FromView's host() decodes escapes and they
  // could no longer be seen.
  if (std::string_view esc = HostEscape(*r); !esc.empty()) {
    return base::Fail(base::Errorf("parse %q: invalid URL escape %q", text, esc)
                          .WithKind(base::ErrorKind::kInvalidArgument));
  }
  if (PathJoinsHost(*r)) {
    std::string port = ":" + std::string(r->encoded_path());
    return base::Fail(base::Errorf("parse %q: invalid port %q after host", text, port)
                          .WithKind(base::ErrorKind::kInvalidArgument));
  }
  Url u = FromView(*r);
  if (base::Error e = CheckHost(u.host)) {
    return base::Fail(base::Errorf("parse %q: %v", text, e).WithKind(base::ErrorKind::kInvalidArgument));
  }
  return u;
}

base::Result<Url> ResolveReference(const Url& base, std::string_view ref) {
  const std::string base_text = base.String();  // the view below points into it
  // The base is written out and parsed again because Url keeps the host and user information
  // decoded; a base that fails this parse is reported under `ref`.
  auto b = boost::urls::parse_uri(base_text);
  auto r = boost::urls::parse_uri_reference(ref);
  if (b.has_error() || r.has_error()) {
    return base::Fail(base::Errorf("parse %q: %s", ref, r.has_error() ? r.error().message() : b.error().message())
                          .WithKind(base::ErrorKind::kInvalidArgument));
  }
  boost::urls::url dest;
  auto rr = boost::urls::resolve(*b, *r, dest);
  if (rr.has_error()) {
    return base::Fail(base::Errorf("resolve %q: %s", ref, rr.error().message())
                          .WithKind(base::ErrorKind::kInvalidArgument));
  }
  // Both checks run again on the result, since a reference can bring in a new host or a relative
  // path joined to an authority.
  if (PathJoinsHost(dest)) {
    return base::Fail(base::Errorf("resolve %q: invalid port %q after host", ref, ":" + std::string(dest.encoded_path()))
                          .WithKind(base::ErrorKind::kInvalidArgument));
  }
  if (std::string_view esc = HostEscape(dest); !esc.empty()) {
    return base::Fail(base::Errorf("parse %q: invalid URL escape %q", ref, esc)
                          .WithKind(base::ErrorKind::kInvalidArgument));
  }
  Url u = FromView(dest);
  if (base::Error e = CheckHost(u.host)) {
    return base::Fail(base::Errorf("parse %q: %v", ref, e).WithKind(base::ErrorKind::kInvalidArgument));
  }
  return u;
}

std::string PathEscape(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (char ch : segment) {
    auto c = static_cast<unsigned char>(ch);
    if (KeepInPath(c)) {
      out.push_back(ch);
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

std::string QueryEscape(std::string_view component) {
  std::string out;
  out.reserve(component.size());
  for (char ch : component) {
    auto c = static_cast<unsigned char>(ch);
    // Narrower than PathEscape: '&', '=' and '+' are escaped, so "a b&c" gives "a+b%26c" and a
    // literal '+' is not read back as a space.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

base::Result<std::string> QueryUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // A truncated escape fails: "%4" at the end leaves lo at -1, and substr returns only the
      // "%4" that remains.
      int hi = i + 1 < text.size() ? base::HexDigitValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? base::HexDigitValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        std::string_view bad = text.substr(i, 3);
        return base::Fail(base::Errorf("invalid URL escape %q", bad).WithKind(base::ErrorKind::kInvalidArgument));
      }
      // "%41" gives 4*16+1 = 65, the byte 'A'; skipping two more bytes moves past both digits, and
      // decoded bytes such as "%00" are kept as they are.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace orvane::net::url
