/*
 * Dials TCP by mapping the network name to an address family, splitting host and port, resolving,
 * and trying each resolved address in order until one connects. An optional timeout is layered
 * onto the caller's context so that it covers all attempts together. Failures are prefixed "dial
 * network address", and the first connect error is the one kept.
 */
#include "net/conn/tcp_dialer.h"

#include "base/format.h"
#include "net/conn/addr.h"
#include "net/conn/tcp_socket.h"

namespace orvane::net {

base::Result<ConnPtr> TcpDialer::Dial(const base::Context& ctx, std::string_view network,
                                      std::string_view address) const {
  int family = 0;
  // Family 4 or 6 follows the network name; plain "tcp" passes 0 to Resolve.
  if (network == "tcp4") {
    family = 4;
  } else if (network == "tcp6") {
    family = 6;
  } else if (network != "tcp") {
    return base::Fail(base::Errorf("dial %s %s: unknown network %s", network, address, network));
  }
  auto hp = SplitHostPort(address);
  if (!hp) return base::Fail(base::Errorf("dial %s %s: %w", network, address, hp.error()));

  base::Context dctx = ctx;
  base::CancelFunc cancel;
  // The derived context limits the whole dial, and CancelOnExit releases it on every return path.
  if (timeout > base::Duration::zero()) std::tie(dctx, cancel) = base::Context::WithTimeout(ctx, timeout);
  struct CancelOnExit {
    base::CancelFunc& c;
    ~CancelOnExit() { c(); }
  } cancel_on_exit{cancel};

  auto addrs = internal::Resolve(hp->host, hp->port, family);
  if (!addrs) return base::Fail(base::Errorf("dial %s %s: %w", network, address, addrs.error()));

  base::Error first_err;
  for (const internal::SockAddr& a : *addrs) {
    // No new attempt starts once the dial context has ended.
    if (dctx.Done()) break;
    auto conn = internal::ConnectSocket(dctx, a, *this);
    if (conn) return conn;
    if (!first_err) first_err = base::Errorf("dial %s %s: %w", network, a.text, conn.error());
  }
  if (dctx.Done()) {
    // Tell apart the caller's context from our own connect limit.
    if (ctx.Done()) {
      base::Error cause = ctx.Err();
      const char* what = base::Is(cause, base::ErrorKind::kCanceled) ? "operation was canceled" : "i/o timeout";
      return base::Fail(base::Error::Wrap(base::Sprintf("dial %s %s: %s", network, address, what), cause));
    }
    return base::Fail(base::Error(base::Sprintf("dial %s %s: i/o timeout", network, address),
                                  base::ErrorKind::kTimeout));
  }
  // This is reached when Resolve returned no addresses.
  if (!first_err) first_err = base::Errorf("dial %s %s: no suitable address found", network, address);
  return base::Fail(first_err);
}

DialFunc TcpDialer::AsDialFunc() const {
  // The lambda captures a copy, so the DialFunc stays usable after this dialer is gone.
  TcpDialer copy = *this;
  return [copy](const base::Context& ctx, std::string_view network, std::string_view address) {
    return copy.Dial(ctx, network, address);
  };
}

}  // namespace orvane::net
