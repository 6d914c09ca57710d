// A caching resolver: system lookups with a second-chance fallback lookup,
// answers kept for a TTL, and optionally the last good answer served when a
// fresh lookup fails.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/format.h"
#include "net/dnscache/singleflight.h"
#include "net/dnscache/system_lookup.h"
#include "types/netip/addr.h"

namespace orvane::dnscache {

using namespace std::chrono_literals;

inline constexpr auto kDefaultTTL = 10min;
// Limits of the shared lookup, independent of any caller's context.
inline constexpr auto kLookupLimit = 10s;
inline constexpr auto kLookupLimitWithLastGood = 3s;
inline constexpr auto kFallbackLimit = 30s;

// What a lookup gives: `ip` is the first IPv4 address (or, without any, the
// last address), `ip6` the last IPv6 address when an IPv4 one exists (else
// invalid), `all` every address in answer order. All unmapped.
struct LookupResult {
  netip::Addr ip;
  netip::Addr ip6;
  std::vector<netip::Addr> all;
};

// True when OV_DEBUG_DNS_CACHE was true at start.
bool DebugKnob();

struct ResolverOptions {
  // Normal lookups; null: the system resolver.
  LookupFunc Forward;
  // Second chance when Forward fails or finds nothing; null: none.
  LookupFunc LookupIPFallback;
  // Lifetime of a stored answer; zero or less: kDefaultTTL.
  base::Duration TTL{0};
  // Serve an expired answer when a fresh lookup fails.
  bool UseLastGood = false;
  // Receives the "dnscache: " debug lines; null: the standard logger.
  base::Logf Logf;
  // Whether debug lines are written at all.
  bool Debug = DebugKnob();
  // Time source for expiry and the lookup limits; null: the real clock.
  base::Clock* Clock = nullptr;
};

// Thread-safe. Lookups for one host are coalesced; a lookup that a caller
// stopped waiting for goes on and still fills the cache. The resolver's
// state is shared with running lookups, so it may be destroyed while one runs.
class Resolver {
 public:
  explicit Resolver(ResolverOptions options = {});

  [[nodiscard]] base::Result<LookupResult> LookupIP(const base::Context& ctx, std::string_view host);

  bool HasFallback() const;
  // Runs the fallback lookup (HasFallback must hold).
  [[nodiscard]] base::Result<std::vector<netip::Addr>> Fallback(const base::Context& ctx, std::string_view host);

  base::Clock& clock() const;
  // Writes a debug line (when Debug is on).
  template <typename... Args>
  void Debugf(std::string_view format, const Args&... args) const {
    if (impl_->opts.Debug) DebugLine(base::Sprintf(format, args...));
  }

 private:
  struct Entry {
    LookupResult res;
    std::chrono::steady_clock::time_point expires;
  };
  struct Impl {
    ResolverOptions opts;
    std::shared_ptr<singleflight::Group<std::string, LookupResult>> sf;
    std::mutex mu;
    std::map<std::string, Entry, std::less<>> cache;
  };
  explicit Resolver(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  void DebugLine(const std::string& text) const;
  static base::Result<LookupResult> SharedLookup(const std::shared_ptr<Impl>& impl, const std::string& host);

  std::shared_ptr<Impl> impl_;
};

}  // namespace orvane::dnscache
