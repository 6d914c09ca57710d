/*
 * Judges a finished handshake: system-root and server-name verification unless it is skipped, then
 * the configuration's hook, whose error is returned unchanged.
 */
#include "net/tls/peer_checks.h"

#include "base/format.h"
#include "net/tls/verify.h"

namespace orvane::net::tls {

base::Error CheckPeer(const ClientConfig& config, const ConnectionState& state) {
  if (!config.insecure_skip_verify) {
    if (auto e = VerifyWithSystemRoots(state.peer_certificates, config.server_name)) {
      return base::Errorf("tls: failed to verify certificate: %w", e);
    }
  }
  if (config.verify_connection) return config.verify_connection(state);
  return {};
}

}  // namespace orvane::net::tls
