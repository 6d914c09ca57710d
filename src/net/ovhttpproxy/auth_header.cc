/*
 * Builds the Proxy-Authorization value for CONNECT requests and installs it on an HTTP client.
 * GetAuthHeader tries a debug override, then Basic credentials from the proxy URL, then an SSPI
 * Negotiate token. The installed hooks call it before each CONNECT and log each response through
 * AuthSummary, so no credential bytes are logged.
 */
#include "net/ovhttpproxy/auth_header.h"

#include "net/ovhttpproxy/proxy.h"

#include "base/stdlog.h"
#include "base/strings.h"
#include "envknob/envknob.h"

namespace orvane::ovhttpproxy {
namespace {

constexpr char kNegotiatePackage[] = "Negotiate";

// sysAuthHeaderWindows: the first Negotiate token for the proxy's service.
base::Result<std::string> NegotiateHeader(Sspi& sspi, const net::url::Url& proxy) {
  auto creds = sspi.AcquireCurrentUserCredentials(kNegotiatePackage);
  if (!creds) return base::Fail(base::Errorf("negotiate.AcquireCurrentUserCredentials: %w", creds.error()));
  // The principal is "HTTP/" plus the proxy host, so a proxy at proxy.example gives
  // "HTTP/proxy.example"; the credentials are released when creds leaves scope.
  auto token = (*creds)->FirstToken("HTTP/" + proxy.host, kIscReqConnection);
  if (!token) return base::Fail(base::Errorf("negotiate.NewClientContext: %w", token.error()));
  return "Negotiate " + base::Base64Encode(*token);
}

}  // namespace

base::Result<std::string> GetAuthHeader(const net::url::Url& proxy, const AuthOptions& opts) {
  if (std::string fake = envknob::String("OV_DEBUG_FAKE_PROXY_AUTH"); !fake.empty()) return fake;
  if (!proxy.user.empty()) {
    // A user name without a password yields no header and does not fall through to Negotiate.
    if (!proxy.has_password) return std::string();
    return "Basic " + base::Base64Encode(proxy.user + ":" + proxy.password);
  }
  Sspi* sspi = opts.sspi ? opts.sspi : SystemSspi();
  if (!sspi) return std::string();
  return NegotiateHeader(*sspi, proxy);
}

std::string AuthSummary(std::string_view value) {
  if (value.empty()) return {};
  // Keeps the text before the first space: "Basic dXNlcjpwdw==" (18 bytes) becomes "Basic...(18
  // total bytes)". With no space, find gives npos and the whole value is kept.
  return base::Sprintf("%s...(%d total bytes)", value.substr(0, value.find(' ')), value.size());
}

void SetTransportGetProxyConnectHeader(net::http::ClientOptions& transport, ConnectHeaderOptions opts) {
  // This is filled in before the hooks capture their copies of opts, so both hooks have a logger.
  if (!opts.logf) opts.logf = base::stdlog::AsLogf();
  transport.get_proxy_connect_header = [opts](const base::Context&, const net::url::Url& proxy,
                                              std::string_view) -> base::Result<net::http::Header> {
    net::http::Header h;
    auto v = GetAuthHeader(proxy, opts.auth);
    if (!v) {
      base::Log(opts.logf, "failed to get proxy Auth header for %v; ignoring: %v", proxy.Redacted(), v.error());
      return h;
    }
    if (!v->empty()) h.Set("Proxy-Authorization", *v);
    return h;
  };
  transport.on_proxy_connect_response = [logf = opts.logf](const base::Context&, const net::url::Url& proxy,
                                                           std::string_view target, const net::http::Header& sent,
                                                           const net::http::Response& resp) -> base::Error {
    base::Log(logf, "ovhttpproxy: CONNECT response from %v for target %q (auth %q): %v", proxy.Redacted(), target,
              AuthSummary(sent.Get("Proxy-Authorization")), resp.status);
    return {};
  };
}

void UseSystemProxies(net::http::ClientOptions& transport, ConnectHeaderOptions opts) {
  transport.proxy = ProxyFromEnvironment();
  SetTransportGetProxyConnectHeader(transport, std::move(opts));
}

}  // namespace orvane::ovhttpproxy
