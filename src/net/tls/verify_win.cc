#include "base/win/windows_lean.h"

#include <wincrypt.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "net/tls/verify.h"

namespace orvane::net::tls {
namespace {

struct StoreClose {
  void operator()(HCERTSTORE s) const { CertCloseStore(s, 0); }
};
struct CertFree {
  void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { CertFreeCertificateChain(c); }
};
using UniqueStore = std::unique_ptr<void, StoreClose>;
using UniqueCert = std::unique_ptr<const CERT_CONTEXT, CertFree>;
using UniqueChain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

base::Error MapPolicyError(DWORD code, std::string_view name) {
  switch (code) {
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
    case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE):
      return base::Error("x509: certificate signed by unknown authority").WithOsCode(code);
    case static_cast<DWORD>(CERT_E_EXPIRED):
    case static_cast<DWORD>(CERT_E_VALIDITYPERIODNESTING):
      return base::Error("x509: certificate has expired or is not yet valid").WithOsCode(code);
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      return base::Errorf("x509: certificate is not valid for %q", name).WithOsCode(code);
    default:
      return base::Errorf("x509: %s (0x%x)", base::win::SystemMessage(code), code).WithOsCode(code);
  }
}

// Whether one of the leaf's subjectAltName entries satisfies `match`; false
// when it has none or they do not decode.
template <class Match>
bool AnyAltName(PCCERT_CONTEXT leaf, Match match) {
  PCERT_EXTENSION ext = CertFindExtension(szOID_SUBJECT_ALT_NAME2, leaf->pCertInfo->cExtension, leaf->pCertInfo->rgExtension);
  if (!ext) return false;
  CERT_ALT_NAME_INFO* info = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData, ext->Value.cbData,
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < info->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& e = info->rgAltEntry[i];
    found = match(e);
  }
  LocalFree(info);
  return found;
}

// The SSL policy of older Windows and of Wine compares the server name with
// DNS names only, so an IP literal is checked against the certificate's IP
// address entries here and the policy then runs without a name.
bool LeafHasIpAddress(PCCERT_CONTEXT leaf, std::string_view ip_text) {
  unsigned char want[16];
  DWORD want_len = 0;
  std::string ip(ip_text);
  if (inet_pton(AF_INET, ip.c_str(), want) == 1) {
    want_len = 4;
  } else if (inet_pton(AF_INET6, ip.c_str(), want) == 1) {
    want_len = 16;
  } else {
    return false;
  }
  return AnyAltName(leaf, [&](const CERT_ALT_NAME_ENTRY& e) {
    return e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && e.IPAddress.cbData == want_len &&
           std::memcmp(e.IPAddress.pbData, want, want_len) == 0;
  });
}

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A subjectAltName DNS entry names `host` when it is the same name, or "*."
// followed by everything after the host's first label (a wildcard stands
// for one whole label only, never part of one).
bool DnsNameMatches(std::string pattern, std::string host) {
  pattern = AsciiLower(std::move(pattern));
  host = AsciiLower(std::move(host));
  if (!pattern.empty() && pattern.back() == '.') pattern.pop_back();
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (pattern == host) return pattern.find('*') == std::string::npos;
  if (!pattern.starts_with("*.") || pattern.find('*', 1) != std::string::npos) return false;
  size_t dot = host.find('.');
  return dot != std::string::npos && dot > 0 && host.substr(dot) == pattern.substr(1);
}

// The policy of Windows (and Wine) falls back to the Common Name when a
// certificate has no DNS names, and Wine's takes partial wildcards such as
// "w*.example.com": the name must be one of the leaf's DNS names by the
// rules above as well.
bool LeafHasDnsName(PCCERT_CONTEXT leaf, std::string_view host) {
  return AnyAltName(leaf, [&](const CERT_ALT_NAME_ENTRY& e) {
    return e.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && e.pwszDNSName != nullptr &&
           DnsNameMatches(base::WideToUtf8(e.pwszDNSName), std::string(host));
  });
}

bool SignedBy(PCCERT_CONTEXT subject, PCCERT_CONTEXT issuer) {
  return CryptVerifyCertificateSignatureEx(0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
                                           const_cast<CERT_CONTEXT*>(subject), CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
                                           const_cast<CERT_CONTEXT*>(issuer), 0, nullptr) != FALSE;
}

bool IsIp(std::string_view name) {
  unsigned char buf[16];
  std::string s(name);
  return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

base::Error Verify(std::span<const std::string> chain, std::string_view dns_name, const RootPool* roots) {
  if (chain.empty()) return base::Error("x509: no certificates presented");
  // The policy reads the name up to its first NUL and checks none when it
  // is empty: neither may pass as some other name, or as no name.
  if (dns_name.empty() || dns_name.find('\0') != std::string_view::npos) {
    return MapPolicyError(static_cast<DWORD>(CERT_E_CN_NO_MATCH), dns_name);
  }
  UniqueStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store) return base::win::LastError();
  PCCERT_CONTEXT leaf_raw = nullptr;
  for (size_t i = 0; i < chain.size(); ++i) {
    BOOL ok = CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING,
                                               reinterpret_cast<const BYTE*>(chain[i].data()),
                                               static_cast<DWORD>(chain[i].size()), CERT_STORE_ADD_ALWAYS,
                                               i == 0 ? &leaf_raw : nullptr);
    if (!ok && i == 0) return base::Error("x509: malformed certificate");
  }
  UniqueCert leaf(leaf_raw);
  if (roots) {
    for (const std::string& der : roots->roots()) {
      CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                       static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr);
    }
  }

  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH), const_cast<LPSTR>(szOID_SERVER_GATED_CRYPTO),
                    const_cast<LPSTR>(szOID_SGC_NETSCAPE)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  para.RequestedUsage.Usage.cUsageIdentifier = 3;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain_raw = nullptr;
  // Given roots: no fetching of missing issuers from the network.
  DWORD flags = roots ? CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL : 0;
  if (!CertGetCertificateChain(nullptr, leaf.get(), nullptr, store.get(), &para, flags, nullptr, &chain_raw)) {
    return base::Errorf("x509: %v", base::win::LastError());
  }
  UniqueChain built(chain_raw);

  // Every signature of the chain is checked here, each certificate against
  // the public key of the next: the chain engine and the SSL policy of Wine
  // let a certificate with a bad signature pass.
  if (built->cChain > 0) {
    const CERT_SIMPLE_CHAIN* simple = built->rgpChain[0];
    for (DWORD i = 0; i + 1 < simple->cElement; ++i) {
      if (!SignedBy(simple->rgpElement[i]->pCertContext, simple->rgpElement[i + 1]->pCertContext)) {
        return base::Error("x509: certificate signed by unknown authority");
      }
    }
  }

  // Checked here as well as by the policy: Wine's SSL policy lets a chain
  // that stops short of any root pass.
  constexpr DWORD kUntrusted = CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_NOT_SIGNATURE_VALID;
  if (!roots && (built->TrustStatus.dwErrorStatus & kUntrusted)) {
    return base::Error("x509: certificate signed by unknown authority");
  }
  if (roots) {
    // Only a chain that ends in one of the given roots counts.
    const CERT_SIMPLE_CHAIN* simple = built->cChain > 0 ? built->rgpChain[0] : nullptr;
    if (!simple || simple->cElement == 0) return base::Error("x509: certificate signed by unknown authority");
    PCCERT_CONTEXT top = simple->rgpElement[simple->cElement - 1]->pCertContext;
    std::string_view top_der(reinterpret_cast<const char*>(top->pbCertEncoded), top->cbCertEncoded);
    bool anchored = false;
    for (const std::string& der : roots->roots()) anchored = anchored || der == top_der;
    if (!anchored || (simple->TrustStatus.dwErrorStatus & CERT_TRUST_IS_PARTIAL_CHAIN)) {
      return base::Error("x509: certificate signed by unknown authority");
    }
  }

  bool ip_name = IsIp(dns_name);
  std::wstring wname = base::Utf8ToWide(dns_name);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = ip_name ? nullptr : wname.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.dwFlags = roots ? CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG : 0;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, built.get(), &policy, &status)) {
    return base::Errorf("x509: %v", base::win::LastError());
  }
  if (status.dwError != 0) return MapPolicyError(status.dwError, dns_name);
  if (ip_name ? !LeafHasIpAddress(leaf.get(), dns_name) : !LeafHasDnsName(leaf.get(), dns_name)) {
    return MapPolicyError(static_cast<DWORD>(CERT_E_CN_NO_MATCH), dns_name);
  }
  return {};
}

}  // namespace

base::Error VerifyWithSystemRoots(std::span<const std::string> chain, std::string_view dns_name) {
  return Verify(chain, dns_name, nullptr);
}

base::Error VerifyWithRoots(std::span<const std::string> chain, std::string_view dns_name, const RootPool& roots) {
  return Verify(chain, dns_name, &roots);
}

}  // namespace orvane::net::tls
