// Proxy selection for the program's own HTTPS connections (log uploads,
// bootstrap DNS): the environment's proxy variables first, then the
// system's automatic discovery (WinHTTP), with a 5-second limit, the last
// good answer served on timeout, and a pause after known failures.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/error.h"
#include "base/format.h"
#include "net/http/proxy.h"
#include "net/ovhttpproxy/winhttp.h"
#include "net/url/url.h"
#include "util/clientmetric/clientmetric.h"

namespace orvane::ovhttpproxy {

using namespace std::chrono_literals;

// How long one discovery may take before the cached answer is used.
inline constexpr auto kDiscoveryLimit = 5s;
// Discovery is skipped this long after detection failed or the script could
// not be downloaded, and after WinHTTP called its parameters invalid.
inline constexpr auto kSkipAfterFailure = 10s;
inline constexpr auto kSkipAfterInvalidParam = 1h;

struct ProxyOptions {
  // The environment's selection; null: HTTP_PROXY, HTTPS_PROXY, NO_PROXY
  // (and lower-case forms), read on first use.
  net::http::ProxyFunc environment;
  // System discovery; unset: SystemQuery() (WinHTTP on Windows, none
  // elsewhere). Set to null to turn discovery off.
  std::optional<SystemQueryFunc> system;
  // Receiver of the discovery lines; null: the standard logger.
  base::Logf logf;
  // Time for the limit, the pauses, the rate limiter and measurements;
  // null: the real clock.
  base::Clock* clock = nullptr;
  // Where the "winhttp_proxy_*" counters live; null: the process-wide
  // registry.
  clientmetric::Registry* metrics = nullptr;
};

// Thread-safe; copies share one state (pause, cached answer, counters).
class Proxier {
 public:
  explicit Proxier(ProxyOptions options = {});

  // The proxy for a request to `target`, or nullopt for a direct
  // connection. Discovery failures never fail the request: the error
  // returned is the environment selection's (normally none).
  [[nodiscard]] base::Result<std::optional<net::url::Url>> ProxyFor(const net::url::Url& target) const;

  // This chooser as the HTTP client's proxy function.
  net::http::ProxyFunc AsProxyFunc() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The process-wide chooser's proxy function (the transport's proxy
// selection). Counters are registered with the process-wide registry on the
// first call.
net::http::ProxyFunc ProxyFromEnvironment();

}  // namespace orvane::ovhttpproxy
