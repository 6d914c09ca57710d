/*
 * Checks a server's DER certificate chain with OpenSSL. The first entry is the leaf and the rest
 * are untrusted intermediates, checked against either a store loaded once from OpenSSL's default
 * locations or a per-call store of given roots. Verify requires the SSL-server purpose and matches
 * names in subjectAltName only, with whole-label wildcards. It picks an IP-address or DNS-name
 * check and maps OpenSSL's verify codes to the program's shared messages. An empty error means the
 * chain is accepted.
 */
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>

#include "base/format.h"
#include "net/conn/addr.h"
#include "net/tls/verify.h"

namespace orvane::net::tls {
namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
using UniqueX509 = std::unique_ptr<X509, X509Free>;

// d2i_X509 decodes one DER certificate from the bytes and yields null when they do not decode,
// which callers treat as a malformed or skipped certificate.
UniqueX509 ParseDer(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return UniqueX509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Folds OpenSSL verify codes into three messages: unknown authority, validity period and name
// mismatch; every other code keeps OpenSSL's own text after "x509: ".
base::Error MapError(int code, std::string_view name) {
  switch (code) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:  // the named issuer did not sign it
      return base::Error("x509: certificate signed by unknown authority");
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return base::Error("x509: certificate has expired or is not yet valid");
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return base::Errorf("x509: certificate is not valid for %q", name);
    default:
      return base::Errorf("x509: %s", X509_verify_cert_error_string(code));
  }
}

// A later chain entry that does not parse is dropped rather than failing the check, so the chain
// may still be built from the rest; `store` supplies the only trust anchors.
base::Error Verify(std::span<const std::string> chain, std::string_view dns_name, X509_STORE* store) {
  if (chain.empty()) return base::Error("x509: no certificates presented");
  UniqueX509 leaf = ParseDer(chain[0]);
  if (!leaf) return base::Error("x509: malformed certificate");
  std::unique_ptr<STACK_OF(X509), StackFree> intermediates(sk_X509_new_null());
  for (size_t i = 1; i < chain.size(); ++i) {
    if (UniqueX509 c = ParseDer(chain[i])) sk_X509_push(intermediates.get(), c.release());
  }
  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> sctx(X509_STORE_CTX_new());
  if (!sctx || X509_STORE_CTX_init(sctx.get(), store, leaf.get(), intermediates.get()) != 1) {
    return base::Error("x509: cannot set up verification");
  }
  X509_STORE_CTX_set_purpose(sctx.get(), X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(sctx.get());
  // Names only in subjectAltName, and "*" only as a whole left-most label.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  // A name OpenSSL cannot take (empty, an embedded NUL, an IPv6 zone) would
  // leave no name to check, so any trusted certificate would pass: no
  // certificate is valid for such a name.
  std::string name(dns_name);
  int set = 0;
  if (name.empty()) {
    set = 0;
  } else if (IsIpLiteral(name)) {
    set = X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
  } else {
    set = X509_VERIFY_PARAM_set1_host(param, name.data(), name.size());
  }
  // Clears OpenSSL's thread-local error queue left by a failed setter, so a later OpenSSL call on
  // this thread does not see it.
  if (set != 1) {
    ERR_clear_error();
    return MapError(X509_V_ERR_HOSTNAME_MISMATCH, dns_name);
  }
  int ok = X509_verify_cert(sctx.get());
  ERR_clear_error();
  if (ok == 1) return {};
  return MapError(X509_STORE_CTX_get_error(sctx.get()), dns_name);
}

// Filled on first use; the local static makes that initialisation thread-safe, and the store lives
// for the process, shared by every system-roots check.
X509_STORE* SystemStore() {
  static X509_STORE* store = [] {
    X509_STORE* s = X509_STORE_new();
    X509_STORE_set_default_paths(s);
    return s;
  }();
  return store;
}

}  // namespace

base::Error VerifyWithSystemRoots(std::span<const std::string> chain, std::string_view dns_name) {
  return Verify(chain, dns_name, SystemStore());
}

// A fresh store holding only the given roots, freed on return; a root that does not parse is
// skipped, and X509_STORE_add_cert takes its own reference, so each parsed root can be freed after
// adding.
base::Error VerifyWithRoots(std::span<const std::string> chain, std::string_view dns_name, const RootPool& roots) {
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  for (const std::string& der : roots.roots()) {
    if (UniqueX509 c = ParseDer(der)) X509_STORE_add_cert(store.get(), c.get());
  }
  return Verify(chain, dns_name, store.get());
}

}  // namespace orvane::net::tls
