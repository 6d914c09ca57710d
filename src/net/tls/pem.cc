/*
 * Extracts DER certificates from PEM text. DecodePemCertificates finds each BEGIN/END CERTIFICATE
 * pair, drops spaces and tabs from the body and Base64-decodes what remains. RootPool::FromPem
 * then adds every result to a new pool. Text outside the markers, including other block types, is
 * ignored.
 */
#include "base/format.h"
#include "base/strings.h"
#include "net/tls/verify.h"

namespace orvane::net::tls {
namespace {

// The body between the BEGIN and END lines: Base64 broken into lines.
base::Result<std::string> DecodePemBody(std::string_view body) {
  std::string text;
  text.reserve(body.size());
  for (char c : body) {
    // Only spaces and tabs are removed; line ends are left in the text passed to Base64Decode.
    if (c != ' ' && c != '\t') text.push_back(c);
  }
  auto der = base::Base64Decode(text);
  if (!der) return base::Fail(base::Error("illegal base64 data in PEM block"));
  return der;
}

}  // namespace

base::Result<std::vector<std::string>> DecodePemCertificates(std::string_view pem) {
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = pem.find(kBegin, pos)) != std::string_view::npos) {
    size_t body = pos + kBegin.size();
    size_t end = pem.find(kEnd, body);
    if (end == std::string_view::npos) return base::Fail(base::Error("PEM block without END line"));
    auto der = DecodePemBody(pem.substr(body, end - body));
    if (!der) return base::Fail(der.error());
    out.push_back(std::move(*der));
    // The search resumes after the END line, so blocks are taken in order and never overlap.
    pos = end + kEnd.size();
  }
  // Text with no BEGIN line at all is an error, so FromPem never returns an empty pool.
  if (out.empty()) return base::Fail(base::Error("no certificates in PEM data"));
  return out;
}

base::Result<RootPool> RootPool::FromPem(std::string_view pem) {
  auto certs = DecodePemCertificates(pem);
  if (!certs) return base::Fail(certs.error());
  RootPool pool;
  for (auto& der : *certs) pool.AddDer(std::move(der));
  return pool;
}

}  // namespace orvane::net::tls
