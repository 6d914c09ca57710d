// TLS over any connection: Schannel (SSPI) on Windows, OpenSSL elsewhere,
// both driven through memory buffers so the transport can be a socket, a pipe
// or a proxy tunnel.
#pragma once

#include <memory>

#include "base/context.h"
#include "base/error.h"
#include "net/conn/conn.h"
#include "net/tls/config.h"

namespace orvane::net::tls {

// A TLS session over another connection. Same threading rules as Conn: one
// reader and one writer at a time; Close from any thread.
class TlsConn : public Conn {
 public:
  // The state of the completed handshake.
  virtual const ConnectionState& State() const = 0;
};

// Runs the client handshake over `transport` and returns the session, which
// then owns the transport. The certificate is checked against the system
// roots and `config.server_name` unless `insecure_skip_verify`, then
// `verify_connection` runs. On failure the transport is closed and the error
// names the cause ("tls: failed to verify certificate: ...", the hook's
// error, or the handshake failure). ctx interrupts the handshake.
[[nodiscard]] base::Result<std::unique_ptr<TlsConn>> Client(const base::Context& ctx, ConnPtr transport,
                                                            const ClientConfig& config);

}  // namespace orvane::net::tls
