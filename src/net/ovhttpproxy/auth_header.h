// The "Proxy-Authorization" value of CONNECT requests: a fixed value from
// OV_DEBUG_FAKE_PROXY_AUTH, Basic credentials from the proxy URL, or a
// Windows single sign-on token (SSPI Negotiate) of the current user.
#pragma once

#include <string>

#include "base/error.h"
#include "base/format.h"
#include "net/http/client.h"
#include "net/ovhttpproxy/sspi.h"
#include "net/url/url.h"

namespace orvane::ovhttpproxy {

struct AuthOptions {
  // The SSPI used for single sign-on; null: SystemSspi() (none off Windows,
  // where a proxy URL without user name gets no header).
  Sspi* sspi = nullptr;
};

// The header value for CONNECT requests to `proxy`, or "" for none:
//  1. OV_DEBUG_FAKE_PROXY_AUTH, when set, as is (read on every call);
//  2. a URL with a user name: "Basic " + Base64(user ":" password) when it
//     has a password, "" when it has none;
//  3. otherwise "Negotiate " + Base64 of the first token of an SSPI
//     Negotiate client context for "HTTP/<proxy host>" with
//     ISC_REQ_CONNECTION. Errors: "negotiate.AcquireCurrentUserCredentials:
//     %w", "negotiate.NewClientContext: %w". Only the first leg is sent.
// Thread-safe.
[[nodiscard]] base::Result<std::string> GetAuthHeader(const net::url::Url& proxy, const AuthOptions& opts = {});

// The log form of a header value: "" for none, else its scheme followed by
// "...(%d total bytes)"; no credential bytes.
std::string AuthSummary(std::string_view value);

struct ConnectHeaderOptions {
  AuthOptions auth;
  // Receiver of the CONNECT lines; null: the standard logger.
  base::Logf logf;
};

// Installs on `transport` the CONNECT hooks: GetAuthHeader before each
// CONNECT to a proxy (an error is logged as "failed to get proxy Auth header
// for %v; ignoring: %v" and the CONNECT goes without it), and after each
// CONNECT response the line "ovhttpproxy: CONNECT response from %v for
// target %q (auth %q): %v". Proxy URLs are logged with the password
// redacted.
void SetTransportGetProxyConnectHeader(net::http::ClientOptions& transport, ConnectHeaderOptions opts = {});

// The proxy choice of the log uploads for any other client of the program's
// own (update feed, profile pictures): ProxyFromEnvironment (the proxy
// variables, then WinHTTP discovery) and the CONNECT hooks above. Without it
// a network that needs a proxy or a PAC file reaches none of them.
void UseSystemProxies(net::http::ClientOptions& transport, ConnectHeaderOptions opts = {});

}  // namespace orvane::ovhttpproxy
