// Certificate chain checks usable from verification hooks.
//
// Windows: CertGetCertificateChain + CertVerifyCertificateChainPolicy with
// the SSL policy and the server name. Checking against a given set of roots
// builds the chain with the given roots and the presented intermediates as
// extra stores, then accepts only when the chain ends in one of the given
// roots (byte for byte) and the SSL policy passes with "unknown root"
// allowed. We do this by hand instead of an exclusive-root chain engine
// because that engine option is missing on older Windows and in Wine. Each
// signature of the built chain is also checked here (certificate against the
// next one's key), as Wine's chain engine and policy do not.
// Elsewhere: OpenSSL's verifier with a store of the system roots or of the
// given roots.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane::net::tls {

// A set of trusted root certificates (DER).
class RootPool {
 public:
  RootPool() = default;
  // Parses every "CERTIFICATE" block of a PEM text. Error when a block does
  // not decode or there is none.
  [[nodiscard]] static base::Result<RootPool> FromPem(std::string_view pem);
  void AddDer(std::string der) { roots_.push_back(std::move(der)); }
  const std::vector<std::string>& roots() const { return roots_; }

 private:
  std::vector<std::string> roots_;
};

// Verifies `chain` (DER, leaf first; the rest are used as intermediates) for
// `dns_name` (a host name or an IP literal) at the current time against the
// system's trusted roots. The name must be in the leaf's subjectAltName (a
// Common Name alone does not count; "*" matches only a whole left-most
// label); a name that no certificate can hold (empty, with a NUL, an IPv6
// zone) is "not valid". Success or an error that says why, beginning with
// "x509: " (for instance "x509: certificate signed by unknown authority",
// "x509: certificate has expired or is not yet valid",
// "x509: certificate is not valid for \"name\""). Thread-safe.
[[nodiscard]] base::Error VerifyWithSystemRoots(std::span<const std::string> chain, std::string_view dns_name);

// Same, with `roots` as the only trusted roots.
[[nodiscard]] base::Error VerifyWithRoots(std::span<const std::string> chain, std::string_view dns_name,
                                          const RootPool& roots);

// DER bytes of every "CERTIFICATE" block in a PEM text.
[[nodiscard]] base::Result<std::vector<std::string>> DecodePemCertificates(std::string_view pem);

}  // namespace orvane::net::tls
