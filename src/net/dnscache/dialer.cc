/*
 * Dials a host:port by resolving the host through the Resolver and trying its addresses with the
 * forwarding DialFunc. DialContext gives each call a DialCall. If fewer than two IPv4 addresses
 * are known, it dials the primary address, with one retry on the secondary IPv6 address. Otherwise
 * it races all addresses with staggered starts. Failures are kept per call in fails_ and successes
 * in the shared State's past_connect. Together they decide whether Run asks the resolver's
 * fallback for more addresses. AsDialFunc wraps a copy of the Dialer, which shares its State, in a
 * DialFunc.
 */
#include "net/dnscache/dialer.h"

#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include "net/conn/addr.h"
#include "net/dnscache/ip.h"

namespace orvane::dnscache {

// One DialContext call: its address, and the attempts that failed in it.
class DialCall {
 public:
  DialCall(std::shared_ptr<Dialer::State> d, std::string network, std::string host, std::string port)
      : d_(std::move(d)), network_(std::move(network)), host_(std::move(host)), port_(std::move(port)) {}

  base::Result<net::ConnPtr> Run(const base::Context& ctx) {
    Resolver& r = *d_->resolver;
    // If neither branch below sets res, the call fails with "no IPs".
    base::Result<net::ConnPtr> res = base::Fail(base::Error("no IPs"));
    auto ips = r.LookupIP(ctx, host_);
    if (!ips) {
      res = base::Fail(base::Errorf("failed to resolve %q: %w", host_, ips.error()));
    } else {
      std::vector<netip::Addr> v4, v6;
      for (const auto& a : ips->all) (Unmap(a).Is4() ? v4 : v6).push_back(Unmap(a));
      if (v4.size() < 2) {
        r.Debugf("dialing %s, %s for %s", network_, ips->ip, net::JoinHostPort(host_, port_));
        // With fewer than two IPv4 addresses, the resolver's primary address is dialed alone.
        res = DialOne(ctx, ips->ip);
        // Without a secondary address the first attempt's error is the
        // result: it names the real cause.
        if (!res && !ctx.Done() && ips->ip6.IsValid()) res = DialOne(ctx, ips->ip6);
      } else {
        // IPv4 first, then IPv6; Race then interleaves them and starts with IPv6.
        v4.insert(v4.end(), v6.begin(), v6.end());
        res = Race(ctx, v4);
      }
    }
    // Applies to both branches, but only to a failed result.
    if (!res && ShouldTryBootstrap(ctx, res.error())) {
      if (auto more = r.Fallback(ctx, host_)) {
        // If the fallback race also fails, the original error is returned, not the fallback's.
        if (auto again = Race(ctx, *more)) return again;
      }
    }
    return res;
  }

 private:
  base::Result<net::ConnPtr> DialOne(const base::Context& ctx, const netip::Addr& ip) {
    auto c = d_->fwd(ctx, network_, JoinAddrPort(ip, port_));
    if (!c) {
      std::lock_guard lock(mu_);
      // emplace keeps the first error for each address when the same address fails twice.
      fails_.emplace(ip, c.error());
    } else {
      std::lock_guard lock(d_->mu);
      // Recorded in the shared State, so later calls through this Dialer can see that the address
      // has worked.
      d_->past_connect[ip] = d_->resolver->clock().SteadyNow();
    }
    return c;
  }

  bool ShouldTryBootstrap(const base::Context& ctx, const base::Error& err) {
    Resolver& r = *d_->resolver;
    if (!err) return false;
    if (!r.HasFallback()) {
      r.Debugf("not using bootstrap DNS: no fallback");
      return false;
    }
    if (auto e = ctx.Err()) {
      r.Debugf("not using bootstrap DNS: context error: %v", e);
      return false;
    }
    if (DnsWasTrustworthy()) {
      r.Debugf("not using bootstrap DNS: DNS was trustworthy");
      return false;
    }
    return true;
  }

  // An address that failed now but connected through this dialer before:
  // the failure is not the name's fault.
  bool DnsWasTrustworthy() {
    // Locks are taken in the order State then call. DialOne takes each lock alone, so the two
    // never wait on each other.
    std::lock_guard l1(d_->mu);
    std::lock_guard l2(mu_);
    for (const auto& [ip, err] : fails_) {
      if (d_->past_connect.contains(ip)) return true;
    }
    return false;
  }

  struct RaceState {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool fail_signal = false;
    bool timer_fired = false;
    std::deque<base::Result<net::ConnPtr>> results;
  };

  base::Result<net::ConnPtr> Race(const base::Context& parent, const std::vector<netip::Addr>& given) {
    std::vector<netip::Addr> list;
    {
      std::lock_guard lock(mu_);
      for (const auto& a : given) {
        netip::Addr u = Unmap(a);
        // Addresses that already failed in this call, and duplicates, are skipped. A fallback race
        // therefore tries only new addresses.
        if (fails_.contains(u) || std::find(list.begin(), list.end(), u) != list.end()) continue;
        list.push_back(u);
      }
    }
    if (list.empty()) return base::Fail(base::Error("no IPs"));
    std::vector<netip::Addr> v4, v6, order;
    for (const auto& a : list) (a.Is6() ? v6 : v4).push_back(a);
    // Interleaves starting with IPv6. For example, v4 {a,b,c} and v6 {x} give x, a, b, c.
    for (size_t i = 0; i < std::max(v4.size(), v6.size()); i++) {
      if (i < v6.size()) order.push_back(v6[i]);
      if (i < v4.size()) order.push_back(v4[i]);
    }

    // The child context is cancelled at the end to stop attempts that are still running.
    auto [ctx, cancel] = base::Context::WithCancel(parent);
    auto st = std::make_shared<RaceState>();
    // Notifies under the lock, so the wait below cannot miss a context that ends between its check
    // and its sleep.
    auto wake = [st] {
      std::lock_guard lock(st->mu);
      st->cv.notify_all();
    };
    auto reg = ctx.OnDone(wake);
    std::vector<std::thread> attempts;
    std::unique_ptr<base::Timer> timer;
    base::Clock& clock = d_->resolver->clock();
    size_t started = 0;
    auto launch = [&] {
      // Each launch takes the next address in order. The wait predicate ensures it is only called
      // while started < order.size().
      netip::Addr ip = order[started++];
      // Signals are reset and the stagger timer armed before the attempt
      // starts: an attempt failing at once must not have its signal cleared.
      timer.reset();
      {
        std::lock_guard lock(st->mu);
        st->timer_fired = false;
        st->fail_signal = false;
      }
      // The stagger timer lets the next address start after kStaggerDelay, even if the current
      // attempt is still running.
      timer = clock.AfterFunc(kStaggerDelay, [st] {
        std::lock_guard lock(st->mu);
        st->timer_fired = true;
        st->cv.notify_all();
      });
      // The thread captures this, which stays valid because Race joins every attempt before
      // returning.
      attempts.emplace_back([this, st, ctx, ip] {
        auto c = DialOne(ctx, ip);
        std::lock_guard lock(st->mu);
        if (!c) st->fail_signal = true;
        // Once a winner is chosen, a late connection is closed, not queued.
        if (st->done) {
          if (c) (*c)->Close();
          return;
        }
        st->results.push_back(std::move(c));
        st->cv.notify_all();
      });
    };

    base::Result<net::ConnPtr> out = base::Fail(base::Error("no IPs"));
    base::Error first_err;
    size_t failures = 0;
    launch();
    for (;;) {
      std::unique_lock lock(st->mu);
      // Wakes for a result, an ended context, or, while addresses remain, a fired timer or a
      // failed attempt.
      st->cv.wait(lock, [&] {
        return !st->results.empty() || ctx.Done() ||
               (started < order.size() && (st->timer_fired || st->fail_signal));
      });
      if (!st->results.empty()) {
        // Taken by reference and popped after use: a moved-out local here
        // makes GCC 12 (mingw, -O2) see the error's cause as uninitialised.
        auto& r = st->results.front();
        if (r) {
          out = std::move(r);
          st->results.pop_front();
          break;
        }
        // The first failure reported is the one returned if all attempts fail.
        if (!first_err) first_err = r.error();
        st->results.pop_front();
        // Ends only when every address in order has failed; an all-failed result needs every
        // attempt launched.
        if (++failures == order.size()) {
          out = base::Fail(first_err);
          break;
        }
        continue;
      }
      if (ctx.Done()) {
        // cancel() has not run yet, so the child ends only with the parent. Returning the parent's
        // error keeps its exact cause.
        out = base::Fail(parent.Err() ? parent.Err() : ctx.Err());
        break;
      }
      lock.unlock();
      // launch is called without the lock because it takes st->mu itself.
      launch();
    }
    {
      std::lock_guard lock(st->mu);
      // Set under the lock, so any attempt that finishes later closes its connection. Already
      // queued winners are closed here.
      st->done = true;
      for (auto& r : st->results) {
        if (r) (*r)->Close();
      }
      st->results.clear();
    }
    // Dropping the timer stops a pending stagger callback.
    timer.reset();
    cancel();
    // Cancelling first makes running attempts finish quickly, so the joins do not wait out full
    // dials.
    for (auto& t : attempts) t.join();
    return out;
  }

  std::shared_ptr<Dialer::State> d_;
  std::string network_, host_, port_;
  std::mutex mu_;
  // Keyed by the unmapped address, the same form Race compares against.
  std::map<netip::Addr, base::Error> fails_;
};

Dialer::Dialer(net::DialFunc fwd, std::shared_ptr<Resolver> resolver) : state_(std::make_shared<State>()) {
  state_->fwd = std::move(fwd);
  state_->resolver = std::move(resolver);
}

base::Result<net::ConnPtr> Dialer::DialContext(const base::Context& ctx, std::string_view network,
                                               std::string_view address) {
  auto hp = net::SplitHostPort(address);
  // An address that does not split into host and port goes straight to the forwarding dialer, with
  // no resolution.
  if (!hp) return state_->fwd(ctx, network, address);
  DialCall call(state_, std::string(network), hp->host, hp->port);
  return call.Run(ctx);
}

net::DialFunc Dialer::AsDialFunc() {
  // The copy shares state_, so the returned function keeps working after this Dialer is destroyed.
  auto self = std::make_shared<Dialer>(*this);
  return [self](const base::Context& ctx, std::string_view network, std::string_view address) {
    return self->DialContext(ctx, network, address);
  };
}

}  // namespace orvane::dnscache
