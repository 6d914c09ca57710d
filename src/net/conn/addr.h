// "host:port" texts, as Go's net.SplitHostPort / JoinHostPort.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::net {

struct HostPort {
  std::string host;  // without brackets
  std::string port;
};

// Splits "host:port", "[v6]:port". Errors as Go: "address %s: missing port in
// address", "address %s: too many colons in address".
[[nodiscard]] base::Result<HostPort> SplitHostPort(std::string_view address);
// Joins, adding brackets when host holds a colon.
std::string JoinHostPort(std::string_view host, std::string_view port);
// True when the text is an IPv4 or IPv6 literal (no brackets, optional zone).
bool IsIpLiteral(std::string_view host);

}  // namespace orvane::net
