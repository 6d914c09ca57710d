/*
 * Builds the upload transport's dial function and client options. MakeDialFunc fills unset options
 * with the product's defaults once; each dial then tries a direct socket dial, next a CONNECT
 * tunnel through the daemon when enabled, last a dial through a new caching resolver backed by
 * bootstrap DNS. NewLogvaneTransport sets proxy, TLS, idle limit and clock, then hands the options
 * to MakeDialFunc.
 */
#include "logpolicy/upload_transport.h"

#include <chrono>

#include "base/stdlog.h"
#include "envknob/envknob.h"
#include "net/conn/tcp_dialer.h"
#include "net/dnscache/dialer.h"
#include "net/dnscache/resolver.h"
#include "net/http/prefixed_conn.h"
#include "net/netns/netns.h"
#include "net/ovhttpproxy/auth_header.h"
#include "net/ovhttpproxy/proxy.h"
#include "version/version.h"

namespace orvane::logpolicy {
namespace {

// Sends the tunnel request over the daemon connection and reads its answer
// head. Success leaves the connection carrying the target's bytes (with any
// bytes read past the head put back in front).
base::Result<net::ConnPtr> OpenTunnel(const base::Context& ctx, net::ConnPtr pipe, std::string_view address) {
  // HTTP/1.0 with no headers; the dialed address is the request target.
  if (auto e = pipe->Write(ctx, base::Sprintf("CONNECT %s HTTP/1.0\r\n\r\n", address))) return base::Fail(e);
  std::string head;
  char buf[kTunnelReadBuffer];
  size_t end = std::string::npos;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() >= kTunnelReadBuffer) return base::Fail(base::Error("malformed HTTP response: header too long"));
    // Each read is capped to the room left, so the head never exceeds kTunnelReadBuffer bytes.
    auto n = pipe->Read(ctx, std::span<char>(buf, kTunnelReadBuffer - head.size()));
    if (!n) return base::Fail(n.error());
    head.append(buf, *n);
  }
  std::string rest = head.substr(end + 4);
  std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
  // Expects "HTTP/1.x NNN ..."; the size check guarantees a space at index 8 and three status
  // characters after it, as in "HTTP/1.1 200".
  if (!line.starts_with("HTTP/1.") || line.size() < 12 || line[8] != ' ') {
    return base::Fail(base::Errorf("malformed HTTP response %q", line));
  }
  std::string_view status = line.substr(9);
  // Any non-200 status fails with the status text as the error, e.g. "403 Forbidden".
  if (!status.starts_with("200")) return base::Fail(base::Error(std::string(status)));
  if (rest.empty()) return pipe;
  // Bytes read past the blank line belong to the tunnelled stream and are served first.
  return std::make_unique<net::http::internal::PrefixedConn>(std::move(rest), std::move(pipe));
}

base::Duration RoundMs(base::Duration d) {
  return std::chrono::round<std::chrono::milliseconds>(d);
}

bool ForceH1Knob() {
  // Registered on first use and kept for the life of the process.
  static const auto knob = envknob::RegisterBool("OV_DEBUG_FORCE_H1_LOGS");
  return knob();
}

}  // namespace

net::DialFunc MakeDialFunc(UploadTransportOptions opts) {
  // Defaults are filled on this copy before the lambda captures it, so every dial reuses them.
  if (!opts.logf) opts.logf = base::stdlog::AsLogf();
  if (!opts.socket_dial) {
    net::TcpDialer d;
    d.timeout = kUploadDialTimeout;
    d.keep_alive = kUploadKeepAlive;
    opts.socket_dial = netns::FromDialer(opts.logf, d);
  }
  // Bootstrap queries leave the same way as uploads: bound to the physical
  // default route, with the program's proxy choice.
  if (!opts.bootstrap.dial) {
    net::TcpDialer d;
    d.keep_alive = kUploadKeepAlive;
    opts.bootstrap.dial = netns::FromDialer(opts.logf, d);
  }
  // Bootstrap uses its own proxy when set, else the transport's choice.
  if (!opts.bootstrap.proxy) opts.bootstrap.proxy = opts.proxy ? opts.proxy : ovhttpproxy::ProxyFromEnvironment();
  if (!opts.tunnel_through_daemon) opts.tunnel_through_daemon = version::IsWindowsGUI();
  return [opts](const base::Context& ctx, std::string_view network,
                std::string_view address) -> base::Result<net::ConnPtr> {
    base::Clock& clock = opts.clock ? *opts.clock : base::RealClock();
    auto start = clock.SteadyNow();
    auto direct = opts.socket_dial(ctx, network, address);
    if (direct) return direct;
    // Measured only for the log line below.
    base::Duration took = RoundMs(clock.Since(start));

    // Only stream networks such as "tcp4" can go through the daemon; a failed daemon connect falls
    // through without a line.
    if (*opts.tunnel_through_daemon && network.starts_with("tcp")) {
      if (auto pipe = safesocket::Connect(ctx, opts.daemon)) {
        auto tunnel = OpenTunnel(ctx, std::move(*pipe), address);
        if (tunnel) return tunnel;
        base::Log(opts.logf, "logvane: CONNECT response error from orvaned: %v", tunnel.error());
      }
    }

    base::Log(opts.logf, "logvane: dial %q failed: %v (in %v), trying bootstrap...", address, direct.error(), took);
    auto bootstrap = opts.bootstrap;
    if (!bootstrap.clock) bootstrap.clock = opts.clock;
    // A new resolver for each fallback dial, so its cache is not shared with other dials.
    auto resolver = std::make_shared<dnscache::Resolver>(dnscache::ResolverOptions{
        .Forward = opts.forward_lookup,
        .LookupIPFallback = dnsfallback::MakeLookupFunc(opts.logf, bootstrap),
        .UseLastGood = true,
        .Clock = opts.clock,
    });
    dnscache::Dialer dialer(opts.socket_dial, resolver);
    auto c = dialer.DialContext(ctx, network, address);
    if (c) base::Log(opts.logf, "logvane: bootstrap dial succeeded");
    return c;
  };
}

net::http::ClientOptions NewLogvaneTransport(std::string_view host, UploadTransportOptions opts) {
  (void)ForceH1Knob();  // HTTP/2 is never spoken, so forcing HTTP/1.1 changes nothing
  net::http::ClientOptions co;
  co.proxy = opts.proxy ? opts.proxy : ovhttpproxy::ProxyFromEnvironment();
  ovhttpproxy::SetTransportGetProxyConnectHeader(co, {.logf = opts.logf});
  co.max_idle_conns = kUploadMaxIdleConns;
  auto policy = opts.tls ? opts.tls : tlsdial::Policy::Default();
  co.tls = policy->Config(host);
  co.clock = opts.clock;
  // Must come last: opts is moved here, after every field above has been read.
  co.dial = MakeDialFunc(std::move(opts));
  return co;
}

std::shared_ptr<net::http::Client> NewLogvaneClient(std::string_view host, UploadTransportOptions opts) {
  return std::make_shared<net::http::Client>(NewLogvaneTransport(host, std::move(opts)));
}

}  // namespace orvane::logpolicy
