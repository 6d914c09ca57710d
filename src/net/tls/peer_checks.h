// What both TLS clients check once a handshake is done, so that the two
// builds accept and refuse the same peers: the chain against the system's
// roots for the server name (unless the configuration skips it), then the
// configuration's own hook.
#pragma once

#include "base/error.h"
#include "net/tls/config.h"

namespace orvane::net::tls {

[[nodiscard]] base::Error CheckPeer(const ClientConfig& config, const ConnectionState& state);

}  // namespace orvane::net::tls
