/*
 * Splits and joins "host:port" texts and tells whether a host is an IP literal. SplitHostPort
 * takes the last colon as the port separator; a host that holds colons must be bracketed, with the
 * bracket closing right before that colon. JoinHostPort adds those brackets to any host with a
 * colon, so its output splits back into the same parts. IsIpLiteral accepts dotted-quad IPv4 or
 * grouped IPv6 with an optional zone.
 */
#include "net/conn/addr.h"

#include <cctype>

#include "base/format.h"

namespace orvane::net {

base::Result<HostPort> SplitHostPort(std::string_view address) {
  auto fail = [&](std::string_view why) {
    return base::Fail(base::Errorf("address %s: %s", address, why).WithKind(base::ErrorKind::kInvalidArgument));
  };
  // The last colon separates the port, so "[::1]:80" splits at the colon before "80".
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host;
  // In the bracketed form the port colon must follow the ']' directly and be the last colon:
  // "[::1]80" fails as a missing port, and "[a]:1:2" fails as too many colons.
  if (!address.empty() && address[0] == '[') {
    size_t end = address.find(']');
    if (end == std::string_view::npos) return fail("missing ']' in address");
    if (end + 1 == address.size()) return fail("missing port in address");
    if (address[end + 1] != ':') return fail("missing port in address");
    if (end + 1 != colon) return fail("too many colons in address");
    host = address.substr(1, end - 1);
  } else {
    host = address.substr(0, colon);
    // An unbracketed host may not hold a colon, so "::1:80" is refused.
    if (host.find(':') != std::string_view::npos) return fail("too many colons in address");
  }
  // The port may be empty: "host:" gives port "".
  return HostPort{std::string(host), std::string(address.substr(colon + 1))};
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  if (host.find(':') != std::string_view::npos) return base::Sprintf("[%s]:%s", host, port);
  return base::Sprintf("%s:%s", host, port);
}

namespace {

bool IsIpv4(std::string_view s) {
  int parts = 0;
  size_t i = 0;
  while (i <= s.size()) {
    size_t start = i;
    int value = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      value = value * 10 + (s[i] - '0');
      if (value > 255 || i - start >= 3) return false;
      ++i;
    }
    if (i == start) return false;
    if (i - start > 1 && s[start] == '0') return false;
    ++parts;
    if (i == s.size()) break;
    if (s[i] != '.') return false;
    ++i;
  }
  return parts == 4;
}

// A zone after '%' is stripped but must not be empty. Groups have 1 to 4 hex digits, and one "::"
// is allowed, which stands for at least one group, so fewer than eight written groups are then
// required.
bool IsIpv6(std::string_view s) {
  size_t zone = s.find('%');
  if (zone != std::string_view::npos) {
    if (zone + 1 == s.size()) return false;
    s = s.substr(0, zone);
  }
  if (s.find(':') == std::string_view::npos) return false;
  int groups = 0;
  bool ellipsis = false;
  size_t i = 0;
  if (s.starts_with("::")) {
    ellipsis = true;
    i = 2;
    if (i == s.size()) return true;
  }
  while (i < s.size()) {
    size_t start = i;
    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
    // The IPv4 part must run to the end of the text and counts as two groups.
    if (i < s.size() && s[i] == '.') {  // embedded IPv4 in the last two groups
      if (!IsIpv4(s.substr(start))) return false;
      groups += 2;
      i = s.size();
      break;
    }
    if (i == start || i - start > 4) return false;
    ++groups;
    if (i == s.size()) break;
    if (s[i] != ':') return false;
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (ellipsis) return false;
      ellipsis = true;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;
    }
  }
  return ellipsis ? groups < 8 : groups == 8;
}

}  // namespace

bool IsIpLiteral(std::string_view host) { return IsIpv4(host) || IsIpv6(host); }

}  // namespace orvane::net
