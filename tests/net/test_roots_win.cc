/*
 * Adds the first certificate of a PEM text to the current user's ROOT store, and removes it again.
 * Each call opens and closes the store itself.
 */
#include "base/win/windows_lean.h"

#include <wincrypt.h>

#include "net/test_roots.h"
#include "net/tls/verify.h"

namespace orvane::testing {
namespace {

// Opens the per-user system store named ROOT. It returns null on failure, and both callers then
// give up quietly.
HCERTSTORE OpenUserRoot() {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
}

}  // namespace

bool TrustTestRoot(const std::string& pem) {
  auto der = net::tls::DecodePemCertificates(pem);
  if (!der) return false;
  HCERTSTORE store = OpenUserRoot();
  if (!store) return false;
  // Only the first certificate of the PEM is added. CERT_STORE_ADD_USE_EXISTING makes adding a
  // certificate that is already present succeed without a duplicate.
  BOOL ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der->at(0).data()),
                                             static_cast<DWORD>(der->at(0).size()), CERT_STORE_ADD_USE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  return ok != FALSE;
}

void UntrustTestRoot(const std::string& pem) {
  auto der = net::tls::DecodePemCertificates(pem);
  if (!der) return;
  HCERTSTORE store = OpenUserRoot();
  if (!store) return;
  // A temporary context built from the DER bytes lets CERT_FIND_EXISTING locate the same
  // certificate in the store. It is freed whether or not a match was found.
  PCCERT_CONTEXT probe = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der->at(0).data()), static_cast<DWORD>(der->at(0).size()));
  if (probe) {
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr);
    if (found) CertDeleteCertificateFromStore(found);  // frees `found`
    CertFreeCertificateContext(probe);
  }
  CertCloseStore(store, 0);
}

}  // namespace orvane::testing
