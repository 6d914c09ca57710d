// The HTTP transport of log uploads: tuned for a few long-lived uploads to
// one host, with the program's proxy and TLS rules, and a dial that survives
// broken name resolution: a plain dial first; in the tray program, a tunnel
// through the daemon's pipe next; last, a racing dial over a fresh caching
// resolver whose last resort is bootstrap DNS through the relay servers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "net/conn/conn.h"
#include "net/dnscache/system_lookup.h"
#include "net/dnsfallback/dnsfallback.h"
#include "net/http/client.h"
#include "net/tlsdial/tlsdial.h"
#include "safesocket/safesocket.h"

namespace orvane::logpolicy {

using namespace std::chrono_literals;

inline constexpr auto kUploadDialTimeout = 30s;
inline constexpr auto kUploadKeepAlive = 30s;
inline constexpr int kUploadMaxIdleConns = 2;
// Largest CONNECT answer head read from the daemon.
inline constexpr size_t kTunnelReadBuffer = 4096;

// Seams of the transport; the defaults are the product's.
struct UploadTransportOptions {
  // Lines of the transport ("logvane: ..." and the bootstrap lines); null:
  // the standard logger.
  base::Logf logf;
  // The socket dial of direct and fallback dials; null: a TCP dialer with a
  // 30-second limit and 30-second keep-alive, bound to the physical default
  // route and through ALL_PROXY's SOCKS5 proxy (netns::FromDialer).
  net::DialFunc socket_dial;
  // Whether to try the daemon's tunnel; unset: whether this process is the
  // tray program.
  std::optional<bool> tunnel_through_daemon;
  // How to reach the daemon (its pipe or socket).
  safesocket::ConnectOptions daemon;
  // The fallback dial's system lookup; null: the system resolver.
  dnscache::LookupFunc forward_lookup;
  // Where bootstrap DNS asks. Unset dial and proxy become the netns dialer
  // (30-second keep-alive) and the transport's proxy choice.
  dnsfallback::Options bootstrap;
  // Certificate policy; null: tlsdial's process policy.
  std::shared_ptr<tlsdial::Policy> tls;
  // Proxy selection; null: ovhttpproxy::ProxyFromEnvironment (the
  // environment, then system discovery). CONNECT requests carry
  // ovhttpproxy's "Proxy-Authorization" either way.
  net::http::ProxyFunc proxy;
  base::Clock* clock = nullptr;
};

// The dial function of the transport (see the file comment). The direct
// dial's error appears only in the "trying bootstrap" line; a failed
// fallback returns the bootstrap dial's error. Thread-safe.
net::DialFunc MakeDialFunc(UploadTransportOptions opts = {});

// Client settings of the upload transport for `host` (the TLS server name).
// Only HTTP/1.1 is spoken; OV_DEBUG_FORCE_H1_LOGS is read and changes nothing.
net::http::ClientOptions NewLogvaneTransport(std::string_view host, UploadTransportOptions opts = {});

// An HTTP client over NewLogvaneTransport.
std::shared_ptr<net::http::Client> NewLogvaneClient(std::string_view host, UploadTransportOptions opts = {});

}  // namespace orvane::logpolicy
