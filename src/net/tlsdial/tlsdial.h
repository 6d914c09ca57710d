// TLS client settings for the program's own HTTPS connections (log uploads,
// bootstrap DNS queries): the server certificate must verify against the
// system roots or, failing that, against one root built into the program,
// so the vendor's servers stay reachable on machines with an outdated or
// tampered root store while every other failure still fails the handshake.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/format.h"
#include "net/tls/config.h"
#include "net/tls/verify.h"

namespace orvane::tlsdial {

// The built-in root (ISRG Root X1) as one PEM block with a leading newline.
std::string_view BakedRootPem();

// The verification policy a set of connections shares: the fallback roots,
// where lines go, and the hosts already warned about (each at most once).
// Thread-safe; hooks made by Config keep the policy alive.
class Policy : public std::enable_shared_from_this<Policy> {
 public:
  // `roots` replaces the built-in root (tests use their own). `logf` receives
  // the warning and debug lines; `debug` turns on the per-check lines.
  static std::shared_ptr<Policy> Make(net::tls::RootPool roots, base::Logf logf, bool debug);
  // The process's policy: the built-in root (a parse failure ends the
  // process with "bogus PEM"), the standard logger, OV_DEBUG_TLS_DIAL.
  static std::shared_ptr<Policy> Default();

  // Copies `base` (may be null), sets the server name to `host`, turns off
  // the TLS client's own check and installs this policy's hook. With
  // SSLKEYLOGFILE set at start, session secrets are appended to that file.
  // A base that already disables verification or has a hook ends the process.
  net::tls::ClientConfig Config(std::string_view host, const net::tls::ClientConfig* base = nullptr);

  // The hook's check of one handshake: success when the system roots or the
  // fallback roots accept the chain for the handshake's server name; else
  // the system check's error.
  [[nodiscard]] base::Error Verify(std::string_view host, const net::tls::ConnectionState& state);

 private:
  Policy(net::tls::RootPool roots, base::Logf logf, bool debug)
      : roots_(std::move(roots)), logf_(std::move(logf)), debug_(debug) {}
  bool FirstWarning(std::string_view host);

  const net::tls::RootPool roots_;
  const base::Logf logf_;
  const bool debug_;
  std::mutex mu_;
  std::set<std::string, std::less<>> warned_;
};

// Policy::Default()->Config(host, base).
net::tls::ClientConfig Config(std::string_view host, const net::tls::ClientConfig* base = nullptr);

}  // namespace orvane::tlsdial
