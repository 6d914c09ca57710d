// A racing dialer over the caching resolver: turns "host:port" into a
// connection by resolving the host and either dialling one address or racing
// staggered attempts over several, then, when everything failed and name
// resolution may be to blame, racing over the fallback lookup's addresses.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "net/conn/conn.h"
#include "net/dnscache/resolver.h"

namespace orvane::dnscache {

// Time between the starts of two attempts of a race, unless one fails first.
inline constexpr auto kStaggerDelay = 300ms;

// Thread-safe; dials may run at once. The stagger runs on the resolver's
// clock.
class Dialer {
 public:
  Dialer(net::DialFunc fwd, std::shared_ptr<Resolver> resolver);

  // An address without a port goes to fwd unchanged. Errors: the dial's own
  // failure, or "failed to resolve %q: %w" (host, cause).
  [[nodiscard]] base::Result<net::ConnPtr> DialContext(const base::Context& ctx, std::string_view network,
                                                       std::string_view address);

  // This dialer as a DialFunc (shares the dialer's state).
  net::DialFunc AsDialFunc();

 private:
  friend class DialCall;
  struct State {
    net::DialFunc fwd;
    std::shared_ptr<Resolver> resolver;
    std::mutex mu;
    std::map<netip::Addr, std::chrono::steady_clock::time_point> past_connect;
  };
  std::shared_ptr<State> state_;
};

}  // namespace orvane::dnscache
