/*
 * Caches host lookups: LookupIP answers IP literals at once, then fresh cache entries under the
 * mutex, and otherwise joins a singleflight call keyed by host that runs SharedLookup on its own
 * thread. SharedLookup checks the cache again, runs Forward or the system lookup under its own
 * time limit, tries LookupIPFallback on an error or an empty answer, and stores non-private
 * results with an expiry on the configured clock. Expired entries stay in the map, which lets
 * UseLastGood serve them when a fresh lookup fails.
 */
#include "net/dnscache/resolver.h"

#include "base/stdlog.h"
#include "envknob/envknob.h"
#include "net/dnscache/ip.h"

namespace orvane::dnscache {

bool DebugKnob() {
  static const auto knob = envknob::RegisterBool("OV_DEBUG_DNS_CACHE");
  return knob();
}

namespace {

// The one-pass choice of the primary and secondary address.
LookupResult Choose(std::vector<netip::Addr> addrs) {
  // Example: answers [6a, 4a, 6b, 4b] give ip = 4a and ip6 = 6b. The first IPv4 moves any earlier
  // ip into ip6, so [6a, 4a] gives ip6 = 6a, and later IPv4 addresses are ignored.
  LookupResult r;
  bool have4 = false;
  for (auto& a : addrs) {
    a = Unmap(a);
    if (a.Is4()) {
      if (!have4) {
        r.ip6 = r.ip;
        r.ip = a;
        have4 = true;
      }
    } else if (have4) {
      r.ip6 = a;
    } else {
      r.ip = a;
    }
  }
  r.all = std::move(addrs);
  return r;
}

}  // namespace

Resolver::Resolver(ResolverOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->opts = std::move(options);
  if (impl_->opts.TTL <= base::Duration::zero()) impl_->opts.TTL = kDefaultTTL;
  if (!impl_->opts.Clock) impl_->opts.Clock = &base::RealClock();
  impl_->sf = singleflight::Group<std::string, LookupResult>::Make();
}

base::Clock& Resolver::clock() const { return *impl_->opts.Clock; }

bool Resolver::HasFallback() const { return static_cast<bool>(impl_->opts.LookupIPFallback); }

base::Result<std::vector<netip::Addr>> Resolver::Fallback(const base::Context& ctx, std::string_view host) {
  return impl_->opts.LookupIPFallback(ctx, host);
}

void Resolver::DebugLine(const std::string& text) const {
  std::string line = "dnscache: " + text;
  if (impl_->opts.Logf) {
    impl_->opts.Logf(base::LogLine{line, line});
  } else {
    base::stdlog::Print(line);
  }
}

base::Result<LookupResult> Resolver::LookupIP(const base::Context& ctx, std::string_view host) {
  if (auto ip = netip::ParseAddr(host)) {
    Debugf("%q is an IP", host);
    netip::Addr a = Unmap(*ip);
    return LookupResult{a, {}, {a}};
  }
  {
    std::lock_guard lock(impl_->mu);
    if (auto it = impl_->cache.find(host);
        it != impl_->cache.end() && clock().SteadyNow() < it->second.expires) {
      Debugf("%q = %v (cached)", host, it->second.res.ip);
      return it->second.res;
    }
  }
  std::string key(host);
  // The lambda captures the shared Impl, not this, so the detached lookup thread keeps the state
  // alive and still fills the cache after the caller or the resolver is gone.
  auto pending = impl_->sf->DoChan(key, [impl = impl_, key] { return SharedLookup(impl, key); });
  auto got = pending->Wait(ctx);
  // Wait gives nullopt only when ctx ended; the shared lookup keeps running.
  if (!got) {
    Debugf("context done while resolving %q: %v", host, ctx.Err());
    return base::Fail(ctx.Err());
  }
  if (!got->value) {
    // Any entry for the host, expired or not, replaces the error here; private answers were never
    // stored, so they get none.
    if (impl_->opts.UseLastGood) {
      std::lock_guard lock(impl_->mu);
      if (auto it = impl_->cache.find(host); it != impl_->cache.end()) {
        Debugf("%q using %v after error", host, it->second.res.ip);
        return it->second.res;
      }
    }
    Debugf("error resolving %q: %v", host, got->value.error());
    return base::Fail(got->value.error());
  }
  return *got->value;
}

base::Result<LookupResult> Resolver::SharedLookup(const std::shared_ptr<Impl>& impl, const std::string& host) {
  // A Resolver over the same Impl gives this static function access to Debugf.
  Resolver self(impl);
  base::Clock& clock = *impl->opts.Clock;
  bool have_stale = false;
  {
    std::lock_guard lock(impl->mu);
    if (auto it = impl->cache.find(host); it != impl->cache.end()) {
      // Checked again because an earlier call for the host may have filled the cache after
      // LookupIP's check.
      if (clock.SteadyNow() < it->second.expires) {
        self.Debugf("%q found in cache as %v", host, it->second.res.ip);
        return it->second.res;
      }
      have_stale = true;
    }
  }
  // With a stale entry that UseLastGood can serve, the limit drops from 10s to 3s, so a failing
  // lookup gets back to the stale answer sooner.
  base::Duration limit = impl->opts.UseLastGood && have_stale ? base::Duration(kLookupLimitWithLastGood)
                                                              : base::Duration(kLookupLimit);
  // Background plus the limit, not the caller's ctx: a caller that stops waiting does not cancel
  // the shared lookup.
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), limit, clock);
  auto found = impl->opts.Forward ? impl->opts.Forward(ctx, host) : SystemLookup(ctx, host);
  cancel();
  if ((!found || found->empty()) && impl->opts.LookupIPFallback) {
    if (!found) {
      self.Debugf("resolving %q using fallback resolver due to error", host);
    } else {
      self.Debugf("resolving %q using fallback resolver due to no returned IPs", host);
    }
    auto [fctx, fcancel] = base::Context::WithTimeout(base::Context::Background(), kFallbackLimit, clock);
    found = impl->opts.LookupIPFallback(fctx, host);
    fcancel();
  }
  if (!found) return base::Fail(found.error());
  if (found->empty()) return base::Fail(base::Errorf("no IPs for %q found", host));
  LookupResult res = Choose(std::move(*found));
  // Private answers are returned but never stored, so every lookup for such a host runs again.
  if (IsPrivate(res.ip)) {
    self.Debugf("%q resolved to private IP %v; using but not caching", host, res.ip);
  } else {
    self.Debugf("%q resolved to IP %v; caching", host, res.ip);
    std::lock_guard lock(impl->mu);
    // Expiry is on the resolver's clock, the same one the cache checks compare against.
    impl->cache[host] = Entry{res, clock.SteadyNow() + impl->opts.TTL};
  }
  return res;
}

}  // namespace orvane::dnscache
