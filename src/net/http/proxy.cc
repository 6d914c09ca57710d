/*
 * Decides for each target URL whether to use a proxy and which one. The target's scheme picks
 * HTTP_PROXY or HTTPS_PROXY, UseProxy applies the loopback and NO_PROXY exemptions, and ParseProxy
 * turns the chosen value into a URL. Addresses are compared as 16-byte IPv6 forms, with IPv4
 * mapped under ::ffff:, so CIDR entries of both families share one prefix test.
 * ProxyFromEnvironment reads the variables once into a ProxyConfig that is copied into the
 * returned function.
 */
#include "net/http/proxy.h"

#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "base/strings.h"
#include "net/conn/addr.h"

#ifndef _WIN32
#include <arpa/inet.h>
#else
#include "base/win/windows_lean.h"
#endif

namespace orvane::net::http {
namespace {

std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string EnvAny(const char* upper, const char* lower) {
  std::string v = Getenv(upper);
  // A non-empty upper-case variable wins; an empty one counts as unset.
  return v.empty() ? Getenv(lower) : v;
}

// An IP address as 16 bytes (IPv4 mapped into IPv6) for prefix matches.
bool ParseIp(std::string_view text, unsigned char out[16]) {
  std::string s(text);
  // A zone suffix is cut before parsing, so "fe80::1%eth0" compares as fe80::1.
  if (size_t pct = s.find('%'); pct != std::string::npos) s.resize(pct);
  in6_addr a6{};
  in_addr a4{};
  if (inet_pton(AF_INET, s.c_str(), &a4) == 1) {
    std::memset(out, 0, 10);
    out[10] = out[11] = 0xff;
    std::memcpy(out + 12, &a4, 4);
    return true;
  }
  if (inet_pton(AF_INET6, s.c_str(), &a6) == 1) {
    std::memcpy(out, &a6, 16);
    return true;
  }
  return false;
}

bool IsV4Mapped(const unsigned char ip[16]) {
  static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(ip, prefix, 12) == 0;
}

bool IsLoopback(const unsigned char ip[16]) {
  if (IsV4Mapped(ip)) return ip[12] == 127;
  static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(ip, one, 16) == 0;
}

bool PrefixMatch(const unsigned char a[16], const unsigned char b[16], int bits) {
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    // Whole bytes are compared fully, and the last partial byte under a high-bit mask. With bits
    // 20, bytes 0 and 1 are compared fully and byte 2 under 0xf0.
    unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

// Whether NO_PROXY and the fixed rules let `target` go through a proxy.
bool UseProxy(std::string_view no_proxy, const url::Url& target) {
  std::string host = base::AsciiLower(target.host);
  std::string port = target.PortOrDefault();
  // The host was lower-cased above, so "LOCALHOST" matches as well.
  if (host == "localhost") return false;
  unsigned char ip[16];
  bool is_ip = ParseIp(host, ip);
  if (is_ip && IsLoopback(ip)) return false;

  std::string list = base::AsciiLower(no_proxy);
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find_first_of(", \t", i);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(i, end - i);
    // i skips past the separator. A run of separators yields empty entries, which are skipped.
    i = end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return false;
    if (size_t slash = entry.find('/'); slash != std::string::npos) {
      unsigned char net[16];
      if (!ParseIp(entry.substr(0, slash), net)) continue;
      int bits = std::atoi(entry.c_str() + slash + 1);
      if (IsV4Mapped(net) && entry.find(':') == std::string::npos) bits += 96;
      if (is_ip && PrefixMatch(ip, net, bits)) return false;
      continue;
    }
    unsigned char eip[16];
    // A bare IP entry needs the exact same address.
    if (ParseIp(entry, eip)) {
      if (is_ip && std::memcmp(ip, eip, 16) == 0) return false;
      continue;
    }
    std::string ehost = entry, eport;
    // An entry such as "example.com:8080" splits into host and port; otherwise the whole entry is
    // the host.
    if (auto hp = SplitHostPort(entry)) {
      ehost = hp->host;
      eport = hp->port;
    }
    if (ParseIp(ehost, eip)) {
      if (is_ip && std::memcmp(ip, eip, 16) == 0 && (eport.empty() || eport == port)) return false;
      continue;
    }
    // The target's port comes from PortOrDefault, so "example.com:443" also matches an https URL
    // written without a port.
    if (!eport.empty() && eport != port) continue;
    bool match_host = true;
    // "example.com" becomes ".example.com" with match_host set, so example.com and api.example.com
    // both go direct, while badexample.com does not end with ".example.com".
    if (ehost.starts_with("*.")) ehost.erase(0, 1);
    if (ehost.starts_with(".")) {
      match_host = false;
    } else {
      ehost.insert(0, ".");
    }
    if (host.ends_with(ehost) || (match_host && host == ehost.substr(1))) return false;
  }
  return true;
}

base::Result<std::optional<url::Url>> ParseProxy(std::string_view value) {
  auto u = url::Parse(value);
  if (!u || u->host.empty() ||
      (u->scheme != "http" && u->scheme != "https" && u->scheme != "socks5" && u->scheme != "socks5h")) {
    auto with_scheme = url::Parse("http://" + std::string(value));
    if (with_scheme && !with_scheme->host.empty()) return std::optional<url::Url>(*with_scheme);
    return base::Fail(base::Errorf("invalid proxy address %q: %v", value,
                                   u ? base::Error("missing host") : u.error()));
  }
  return std::optional<url::Url>(*u);
}

}  // namespace

ProxyConfig ProxyConfig::FromEnvironment() {
  ProxyConfig c;
  c.http_proxy = EnvAny("HTTP_PROXY", "http_proxy");
  c.https_proxy = EnvAny("HTTPS_PROXY", "https_proxy");
  c.no_proxy = EnvAny("NO_PROXY", "no_proxy");
  return c;
}

base::Result<std::optional<url::Url>> ProxyConfig::ProxyFor(const url::Url& target) const {
  const std::string* value = nullptr;
  // Only http and https targets can be proxied; every other scheme connects directly.
  if (target.scheme == "https") {
    value = &https_proxy;
  } else if (target.scheme == "http") {
    value = &http_proxy;
  }
  if (!value || value->empty()) return std::optional<url::Url>();
  // NO_PROXY is checked before the value is parsed, so an exempt target never gets an
  // invalid-proxy error.
  if (!UseProxy(no_proxy, target)) return std::optional<url::Url>();
  return ParseProxy(*value);
}

ProxyFunc ProxyFromEnvironment() {
  ProxyConfig config = ProxyConfig::FromEnvironment();
  // The config is captured by value, so later changes to the environment are not seen.
  return [config](const url::Url& target) { return config.ProxyFor(target); };
}

}  // namespace orvane::net::http
