// HTTP/1.1 client over any connection: keeps connections for reuse, goes
// through proxies (CONNECT for https, absolute-form requests for http),
// follows redirects, and lets a Context end every step. HTTP/2 is not
// spoken.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/format.h"
#include "net/conn/conn.h"
#include "net/http/header.h"
#include "net/http/proxy.h"
#include "net/http/request.h"
#include "net/http/response.h"
#include "net/tls/config.h"
#include "net/url/url.h"

namespace orvane::net::http {

// Default connection limits (the usual HTTP client defaults).
inline constexpr int kDefaultMaxIdleConns = 100;
inline constexpr int kDefaultMaxIdleConnsPerHost = 2;
inline constexpr base::Duration kDefaultIdleConnTimeout = std::chrono::seconds(90);
inline constexpr base::Duration kDefaultTlsHandshakeTimeout = std::chrono::seconds(10);
inline constexpr int kDefaultMaxRedirects = 10;

// Builds the extra header fields of a CONNECT request to `proxy` for
// `target` ("host:port"). An error fails the request.
using ProxyConnectHeaderFunc =
    std::function<base::Result<Header>(const base::Context& ctx, const url::Url& proxy, std::string_view target)>;

// Sees every CONNECT response (status and headers; the body is not
// available). An error fails the request.
using ProxyConnectResponseFunc = std::function<base::Error(
    const base::Context& ctx, const url::Url& proxy, std::string_view target, const Header& sent,
    const Response& response)>;

// Decides whether to follow a redirect to `next` after the requests in
// `via` (oldest first). Success follows; an error ends Do with that error
// (with the redirect response closed); UseLastResponse() ends Do returning
// the redirect response itself.
using CheckRedirectFunc = std::function<base::Error(const Request& next, const std::vector<std::string>& via)>;
// The sentinel a CheckRedirectFunc returns to stop and return the response.
const base::Error& UseLastResponse();

struct ClientOptions {
  // How to reach "host:port" (network "tcp"). Default: a TcpDialer with a
  // 30-second connect limit and 30-second keep-alive. With a proxy the dial
  // goes to the proxy's address.
  DialFunc dial;
  // The proxy for each request; null means no proxy. See ProxyFromEnvironment().
  ProxyFunc proxy;
  // Extra fields for CONNECT requests, added after `proxy_connect_header`.
  Header proxy_connect_header;
  ProxyConnectHeaderFunc get_proxy_connect_header;
  ProxyConnectResponseFunc on_proxy_connect_response;
  // TLS settings for https; server_name is filled in per host when empty.
  tls::ClientConfig tls;
  base::Duration tls_handshake_timeout = kDefaultTlsHandshakeTimeout;
  // Sent when the request has no "User-Agent" field; empty sends none.
  std::string user_agent;
  // Connection reuse. disable_keep_alives closes every connection after its
  // exchange. Idle connections beyond the limits are closed, oldest first;
  // idle ones older than idle_conn_timeout are closed (zero: kept forever).
  bool disable_keep_alives = false;
  int max_idle_conns = kDefaultMaxIdleConns;           // zero: no total limit
  int max_idle_conns_per_host = kDefaultMaxIdleConnsPerHost;  // zero: the default
  base::Duration idle_conn_timeout = kDefaultIdleConnTimeout;
  // Redirects: at most max_redirects are followed (zero: none; the 3xx
  // response is returned). check_redirect, when set, replaces that rule.
  int max_redirects = kDefaultMaxRedirects;
  CheckRedirectFunc check_redirect;
  // Bound on each response head (status line and fields) and on a chunked
  // body's trailers; zero means kDefaultMaxResponseHeaderBytes (1 MiB). A
  // longer one fails the request with "net/http: server response headers
  // exceeded %d bytes; aborted" (or "... trailers ..." from the body).
  size_t max_response_header_bytes = kDefaultMaxResponseHeaderBytes;
  // Time source for idle expiry.
  base::Clock* clock = nullptr;  // null: the real clock
};

class Client {
 public:
  explicit Client(ClientOptions options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends `request` and returns the response once its status line and
  // header have arrived; the caller reads and closes the body. Any status
  // is a response, not an error. A field name that is not a token fails
  // before anything is sent ("net/http: invalid header field name %q").
  // Redirects are followed to http and https only; a Location with any other
  // scheme fails with `unsupported protocol scheme "ftp"`. An idle kept
  // connection that received bytes or was closed while idle is dropped, not
  // reused. Transport failures are errors in Go's form:
  // `Get "http://host/path": <cause>` (method capitalised like "Post",
  // "Put"), wrapping the cause so kinds such as kCanceled stay visible.
  // ctx ends connect, handshake, writes, reads and later body reads.
  // Thread-safe: many requests may run at once.
  [[nodiscard]] base::Result<Response> Do(const base::Context& ctx, Request request);

  // Shorthands.
  [[nodiscard]] base::Result<Response> Get(const base::Context& ctx, std::string url);

  // Closes every idle connection.
  void CloseIdleConnections();
  // Idle connections kept now (all hosts).
  size_t IdleConnCount() const;

  const ClientOptions& options() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace orvane::net::http
