// Proxy texts from outside the program: the proxy list of a WinHTTP
// discovery answer (the system settings or a PAC script's result) and the
// proxy environment variables.
//  - ParseWinHTTPProxy gives no proxy, or an "http" or "https" URL with a
//    host that passes CheckHost and that String() writes back as a text
//    parsing to the same host and port; or a URL parse error.
//  - The environment's choice for a target is no proxy, a URL with a
//    checked host, or an error naming the invalid proxy address.
// Input: a length byte and the WinHTTP text, then three NUL-separated
// variables (HTTP_PROXY, HTTPS_PROXY, NO_PROXY) and a target URL.
#include <string>
#include <vector>

#include "base/format.h"
#include "common/check.h"
#include "common/fuzz_input.h"
#include "net/http/proxy.h"
#include "net/ovhttpproxy/winhttp_answer.h"
#include "net/url/url.h"

namespace {

using orvane::net::url::Url;

void CheckProxyUrl(const Url& u, std::string_view from) {
  using namespace orvane;
  FUZZ_CHECK(!net::url::CheckHost(u.host), base::Sprintf("%q gave host %q", from, u.host));
  std::string text = u.String();
  auto again = net::url::Parse(text);
  FUZZ_CHECK(again && again->host == u.host && again->PortOrDefault() == u.PortOrDefault(),
             base::Sprintf("%q -> %q does not parse back to the same host and port", from, text));
}

std::vector<std::string_view> SplitNul(std::string_view s, size_t n) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < n) {
    size_t z = s.find('\0');
    if (z == std::string_view::npos) break;
    out.push_back(s.substr(0, z));
    s.remove_prefix(z + 1);
  }
  out.push_back(s);
  while (out.size() < n) out.emplace_back();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  fuzz::FuzzInput in(data, size);
  std::string_view winhttp = in.Take(in.Byte());

  if (auto p = ovhttpproxy::ParseWinHTTPProxy(winhttp)) {
    if (*p) {
      FUZZ_CHECK((*p)->scheme == "http" || (*p)->scheme == "https",
                 base::Sprintf("%q gave scheme %q", winhttp, (*p)->scheme));
      if (!(*p)->host.empty()) CheckProxyUrl(**p, winhttp);
    } else {
      FUZZ_CHECK(winhttp.empty(), base::Sprintf("%q gave no proxy", winhttp));
    }
  }

  auto parts = SplitNul(in.Rest(), 4);
  net::http::ProxyConfig env{std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
  auto target = net::url::Parse(parts[3]);
  if (!target) return 0;
  auto chosen = env.ProxyFor(*target);
  if (!chosen) {
    FUZZ_CHECK(chosen.error().message().starts_with("invalid proxy address "), chosen.error().message());
  } else if (*chosen && !(*chosen)->host.empty()) {
    CheckProxyUrl(**chosen, parts[0]);
  }
  return 0;
}
