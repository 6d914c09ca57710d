#include "base/format.h"
#include "net/tls/verify.h"

namespace orvane::net::tls {
namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

base::Result<std::string> Base64Decode(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=' || c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    int v = Base64Value(c);
    if (v < 0) return base::Fail(base::Error("illegal base64 data in PEM block"));
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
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
    auto der = Base64Decode(pem.substr(body, end - body));
    if (!der) return base::Fail(der.error());
    out.push_back(std::move(*der));
    pos = end + kEnd.size();
  }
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
