/*
 * Chooses a proxy per request URL from the environment selection first, then from WinHTTP
 * discovery run on a detached thread under a five-second limit. Proxier holds a shared State, so
 * copies and AsProxyFunc's function share the pause deadline, cached answer and counters.
 * FromSystem waits on a Slot that the thread fills. On timeout it serves the last successful
 * answer, and known failure codes bump a counter and start a pause that skips discovery.
 */
#include "net/ovhttpproxy/proxy.h"

#include <condition_variable>
#include <mutex>

#include "base/context.h"
#include "base/detached_thread.h"
#include "base/stdlog.h"
#include "net/ovhttpproxy/rate_limit.h"
#include "net/ovhttpproxy/winhttp_answer.h"

namespace orvane::ovhttpproxy {
namespace {

struct Counters {
  clientmetric::Metric* success;
  clientmetric::Metric* detection_failed;
  clientmetric::Metric* invalid_param;
  clientmetric::Metric* download_script;
  clientmetric::Metric* timeout;
  clientmetric::Metric* other;

  // Registered in this order, as the log service expects.
  static Counters Register(clientmetric::Registry& r) {
    Counters c;
    c.success = r.NewCounter("winhttp_proxy_success");
    c.detection_failed = r.NewCounter("winhttp_proxy_err_detection_failed");
    c.invalid_param = r.NewCounter("winhttp_proxy_err_invalid_param");
    c.download_script = r.NewCounter("winhttp_proxy_err_download_script");
    c.timeout = r.NewCounter("winhttp_proxy_err_timeout");
    c.other = r.NewCounter("winhttp_proxy_err_other");
    return c;
  }
};

// The process-wide registry refuses a second registration of a name.
const Counters& GlobalCounters() {
  // The function-local static runs Register once, thread-safely, on first use.
  static const Counters c = Counters::Register(clientmetric::Registry::Global());
  return c;
}

std::string ProxyText(const std::optional<net::url::Url>& u) { return u ? u->Redacted() : std::string("<nil>"); }

// The one-slot answer of a discovery thread; a late answer is dropped.
struct Slot {
  std::mutex mu;
  std::condition_variable cv;
  // The outer optional stays empty until the thread stores a result, which separates "no answer
  // yet" from an error or a direct-connection answer.
  std::optional<base::Result<std::optional<net::url::Url>>> answer;
};

}  // namespace

struct Proxier::State {
  ProxyOptions opts;
  base::Clock* clock;
  Counters counters;
  QueryLogs logs;

  std::once_flag env_once;
  net::http::ProxyFunc env;

  std::mutex mu;  // guards no_proxy_until
  std::optional<std::chrono::steady_clock::time_point> no_proxy_until;

  std::mutex cache_mu;  // guards cached
  std::optional<net::url::Url> cached;

  base::Result<std::optional<net::url::Url>> FromEnvironment(const net::url::Url& target) {
    // call_once picks the environment selection once, even under concurrent first requests; later
    // calls reuse env.
    std::call_once(env_once, [&] { env = opts.environment ? opts.environment : net::http::ProxyFromEnvironment(); });
    return env(target);
  }

  void SkipFor(base::Duration d) {
    std::lock_guard lock(mu);
    // Each call overwrites the deadline with now plus d, whether or not an earlier pause would end
    // later.
    no_proxy_until = clock->SteadyNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
  }

  bool Skipping() {
    std::lock_guard lock(mu);
    return no_proxy_until && clock->SteadyNow() < *no_proxy_until;
  }

  // proxyFromWinHTTPOrCache.
  base::Result<std::optional<net::url::Url>> FromSystem(const net::url::Url& target) {
    std::string url_text = target.String();
    auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), kDiscoveryLimit, *clock);
    auto slot = std::make_shared<Slot>();
    // The thread owns copies of everything it touches: it may outlive this
    // call (and this chooser) when discovery hangs.
    base::StartDetachedThread([slot, ctx = ctx, url_text, query = *opts.system, logs = logs, clock = clock] {
      auto r = query(ctx, url_text, logs, *clock);
      std::lock_guard lock(slot->mu);
      slot->answer = std::move(r);
      slot->cv.notify_all();
    });
    std::optional<base::Result<std::optional<net::url::Url>>> answer;
    {
      // This wakes the waiter when the deadline passes, because a hung thread never notifies; reg
      // is scoped to this block.
      auto reg = ctx.OnDone([slot] {
        std::lock_guard lock(slot->mu);
        slot->cv.notify_all();
      });
      std::unique_lock lock(slot->mu);
      slot->cv.wait(lock, [&] { return slot->answer.has_value() || ctx.Done(); });
      answer = std::move(slot->answer);
    }
    // Read before cancel(), since cancelling marks ctx done and would make every answer look late.
    bool timed_out = ctx.Done();
    cancel();

    // An answer that is only the limit's own error counts as the timeout.
    if (!answer || (timed_out && !*answer && base::Is(answer->error(), base::ErrorKind::kDeadlineExceeded))) {
      // No answer at all means the limit won. The cached proxy is returned without error, so the
      // request proceeds; it is nullopt if discovery never succeeded.
      counters.timeout->Add(1);
      std::optional<net::url::Url> c;
      {
        std::lock_guard lock(cache_mu);
        c = cached;
      }
      base::Log(logs.limited, "ovhttpproxy: winhttp: GetProxyForURL(%q): timeout; using cached proxy %v", url_text,
                ProxyText(c));
      return c;
    }
    if (!*answer) {
      const base::Error& err = answer->error();
      // Errors without an OS code map to 0 and land in the generic branch.
      uint32_t code = err.os_code().value_or(0);
      if (code == kErrorWinHttpAutodetectionFailed) {
        counters.detection_failed->Add(1);
        SkipFor(kSkipAfterFailure);
        return std::optional<net::url::Url>();
      }
      if (code == kErrorInvalidParameter) {
        counters.invalid_param->Add(1);
        SkipFor(kSkipAfterInvalidParam);
        base::Log(logs.limited, "ovhttpproxy: winhttp: GetProxyForURL(%q): ERROR_INVALID_PARAMETER [unexpected]",
                  url_text);
        return std::optional<net::url::Url>();
      }
      base::Log(logs.limited, "ovhttpproxy: winhttp: GetProxyForURL(%q): %v/%#v", url_text, err, code);
      if (code == kErrorWinHttpUnableToDownloadScript) {
        counters.download_script->Add(1);
        SkipFor(kSkipAfterFailure);
        return std::optional<net::url::Url>();
      }
      counters.other->Add(1);
      // Only unrecognised codes propagate an error, and ProxyFor still falls back to the
      // environment result.
      return base::Fail(err);
    }
    counters.success->Add(1);
    std::optional<net::url::Url> got = **answer;
    std::lock_guard lock(cache_mu);
    if (ProxyText(got) != ProxyText(cached)) {
      base::Log(logs.logf, "ovhttpproxy: winhttp: updating cached proxy setting from %v to %v", ProxyText(cached),
                ProxyText(got));
    }
    cached = got;
    return got;
  }

  // ProxyFromEnvironment.
  base::Result<std::optional<net::url::Url>> ProxyFor(const net::url::Url& target) {
    auto env_result = FromEnvironment(target);
    // An environment proxy wins outright. An environment error still lets discovery run, and that
    // error is returned only when discovery yields nothing.
    if (env_result && *env_result) return env_result;
    // The constructor replaced an unset system with SystemQuery(); an engaged but empty function
    // means no discovery.
    if (!opts.system || !*opts.system) return env_result;
    // During a pause a direct connection is returned, discarding any environment error.
    if (Skipping()) return std::optional<net::url::Url>();
    auto sys = FromSystem(target);
    if (sys && *sys) return sys;
    return env_result;
  }
};

Proxier::Proxier(ProxyOptions options) : state_(std::make_shared<State>()) {
  State& s = *state_;
  // Only an unset system is replaced; an explicitly empty one keeps discovery off.
  if (!options.system) options.system = SystemQuery();
  if (!options.logf) options.logf = base::stdlog::AsLogf();
  s.clock = options.clock ? options.clock : &base::RealClock();
  // A caller-supplied registry gets fresh counters; otherwise the process-wide set is reused,
  // since that registry refuses a name twice.
  s.counters = options.metrics ? Counters::Register(*options.metrics) : GlobalCounters();
  s.logs.logf = options.logf;
  // The limiter uses the same clock, so a test clock drives both the discovery limit and log
  // refills.
  s.logs.limited = RateLimitedFnWithClock(options.logf, kRateLimitInterval, kRateLimitBurst, kRateLimitMaxFormats,
                                          *s.clock);
  s.opts = std::move(options);
}

base::Result<std::optional<net::url::Url>> Proxier::ProxyFor(const net::url::Url& target) const {
  return state_->ProxyFor(target);
}

net::http::ProxyFunc Proxier::AsProxyFunc() const {
  // The lambda holds the shared state, so the function keeps working after this Proxier is
  // destroyed.
  return [state = state_](const net::url::Url& target) { return state->ProxyFor(target); };
}

net::http::ProxyFunc ProxyFromEnvironment() {
  static const Proxier* proxier = new Proxier();  // never destroyed: discovery threads may outlive exit paths
  return proxier->AsProxyFunc();
}

}  // namespace orvane::ovhttpproxy
