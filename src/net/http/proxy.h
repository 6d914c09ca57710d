// Proxy selection from HTTP_PROXY / HTTPS_PROXY / NO_PROXY (upper case
// first, then lower case), with the rules ordinary clients apply:
//  - https URLs use HTTPS_PROXY, http URLs HTTP_PROXY; a proxy value without
//    a scheme means "http://";
//  - "localhost" and loopback addresses are never proxied;
//  - NO_PROXY is a comma- or space-separated list: "*" matches everything;
//    an IP address or CIDR block matches those addresses; "example.com"
//    matches it and every subdomain, ".example.com" and "*.example.com" only
//    subdomains; an entry may carry ":port" to match that port only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "net/url/url.h"

namespace orvane::net::http {

struct Request;

// Chooses the proxy URL for a request, or nullopt for a direct connection.
// An error fails the request.
using ProxyFunc = std::function<base::Result<std::optional<url::Url>>(const url::Url& target)>;

struct ProxyConfig {
  std::string http_proxy;
  std::string https_proxy;
  std::string no_proxy;

  // Reads the variables now.
  static ProxyConfig FromEnvironment();

  // The proxy for `target`. An unparsable proxy value gives
  // "invalid proxy address %q: %v".
  [[nodiscard]] base::Result<std::optional<url::Url>> ProxyFor(const url::Url& target) const;
};

// A ProxyFunc over the environment, read once when this is called.
ProxyFunc ProxyFromEnvironment();

}  // namespace orvane::net::http
