#include "net/ovhttpproxy/proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/fake_clock.h"
#include "net/ovhttpproxy/winhttp_answer.h"
#include "base/format.h"
#include "support/poll_until.h"

namespace orvane::ovhttpproxy {
namespace {

using net::url::Url;

Url U(std::string_view s) { return *net::url::Parse(s); }

std::string Text(const base::Result<std::optional<Url>>& r) {
  if (!r) return "error: " + r.error().message();
  return *r ? (*r)->String() : "direct";
}

// WinHTTP's answers, one per query in order: a proxy text, an error code, or
// "hang" (blocks until the query's context ends).
struct ScriptedWinHTTP {
  struct Answer {
    std::string proxy;
    uint32_t code = 0;
    bool hang = false;
  };
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Answer> answers;
  std::vector<std::string> asked;

  SystemQueryFunc Func() {
    return [this](const base::Context& ctx, const std::string& url, const QueryLogs&,
                  base::Clock&) -> base::Result<std::optional<Url>> {
      Answer a;
      {
        std::lock_guard lock(mu);
        asked.push_back(url);
        cv.notify_all();
        if (answers.empty()) return base::Fail(base::Error("no scripted answer"));
        a = answers.front();
        answers.pop_front();
      }
      if (a.hang) {
        ctx.Wait();
        return base::Fail(ctx.Err());
      }
      if (a.code) return base::Fail(base::Error::FromOs(base::Sprintf("winapi error #%d", a.code), a.code));
      return ParseWinHTTPProxy(a.proxy);
    };
  }
  // Waits until n queries have reached the script (they run on threads of
  // their own).
  void AwaitAsked(size_t n) {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, orvane::testing::kWaitLimit, [&] { return asked.size() >= n; })) orvane::testing::AbortStuck(base::Sprintf("%d queries of the script", n));
  }
  size_t Asked() {
    std::lock_guard lock(mu);
    return asked.size();
  }
};

struct Env {
  base::FakeClock clock;
  clientmetric::Registry metrics{clock};
  ScriptedWinHTTP winhttp;
  std::vector<std::string> lines;
  std::mutex lines_mu;
  std::optional<Url> env_proxy;

  Proxier Make() {
    return Proxier(ProxyOptions{
        .environment = [this](const Url&) -> base::Result<std::optional<Url>> { return env_proxy; },
        .system = winhttp.Func(),
        .logf =
            [this](const base::LogLine& l) {
              std::lock_guard lock(lines_mu);
              lines.emplace_back(l.text);
            },
        .clock = &clock,
        .metrics = &metrics,
    });
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(lines_mu);
    return lines;
  }
  // Names of the counters that changed since the last call.
  std::string ChangedCounters() { return metrics.EncodeDelta(); }
};

TEST(ProxierTest, EnvironmentProxyWinsAndWinHTTPIsNeverAsked) {
  Env env;
  env.env_proxy = U("http://envproxy:3128");
  auto p = env.Make();
  EXPECT_EQ(Text(p.ProxyFor(U("https://log.example/c/x"))), "http://envproxy:3128");
  EXPECT_EQ(env.winhttp.Asked(), 0u);
}

// The first answer is used and cached (one line when it changes); a list
// gives its first entry with scheme http; an https entry keeps its scheme.
TEST(ProxierTest, WinHTTPAnswersAreParsedAndCached) {
  Env env;
  env.winhttp.answers = {{.proxy = "proxy1:8080;proxy2:8080"}, {.proxy = "proxy1:8080"}, {.proxy = "https://sec:443"}};
  auto p = env.Make();
  auto target = U("https://log.example/c/x");
  EXPECT_EQ(Text(p.ProxyFor(target)), "http://proxy1:8080");
  EXPECT_EQ(Text(p.ProxyFor(target)), "http://proxy1:8080");
  EXPECT_EQ(Text(p.ProxyFor(target)), "https://sec:443");
  std::vector<std::string> want = {
      "ovhttpproxy: winhttp: updating cached proxy setting from <nil> to http://proxy1:8080",
      "ovhttpproxy: winhttp: updating cached proxy setting from http://proxy1:8080 to https://sec:443",
  };
  EXPECT_EQ(env.Lines(), want);
  EXPECT_EQ(env.winhttp.asked, (std::vector<std::string>(3, "https://log.example/c/x")));
}

// Known failures pause discovery (requests go direct without asking) for
// the time each one calls for; the pause is measured on the injected clock.
TEST(ProxierTest, KnownFailuresPauseDiscovery) {
  struct Case {
    uint32_t code;
    base::Duration pause;
    std::string counter;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases = {
      {kErrorWinHttpAutodetectionFailed, 10s, "winhttp_proxy_err_detection_failed", {}},
      {kErrorWinHttpUnableToDownloadScript, 10s, "winhttp_proxy_err_download_script",
       {"ovhttpproxy: winhttp: GetProxyForURL(\"https://log.example/\"): winapi error #12167/0x2f87"}},
      {kErrorInvalidParameter, 1h, "winhttp_proxy_err_invalid_param",
       {"ovhttpproxy: winhttp: GetProxyForURL(\"https://log.example/\"): ERROR_INVALID_PARAMETER [unexpected]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Env env;
    env.winhttp.answers = {{.code = c.code}, {.proxy = "proxy1:8080"}};
    auto p = env.Make();
    auto target = U("https://log.example/");
    EXPECT_EQ(Text(p.ProxyFor(target)), "direct");
    std::string changed = env.ChangedCounters();
    EXPECT_NE(changed.find(c.counter), std::string::npos) << changed;
    EXPECT_EQ(changed.find("winhttp_proxy_success"), std::string::npos) << changed;
    env.clock.Advance(c.pause - 1ms);
    EXPECT_EQ(Text(p.ProxyFor(target)), "direct");
    EXPECT_EQ(env.winhttp.Asked(), 1u) << "asked WinHTTP during the pause";
    env.clock.Advance(1ms);
    EXPECT_EQ(Text(p.ProxyFor(target)), "http://proxy1:8080");
    auto lines = env.Lines();
    lines.pop_back();  // the cache update
    EXPECT_EQ(lines, c.lines);
  }
}

// Any other failure goes direct with the environment's answer (no error),
// is logged with its code, and does not pause discovery.
TEST(ProxierTest, OtherFailuresGoDirectWithoutPause) {
  Env env;
  env.winhttp.answers = {{.code = 12029}, {.code = 12029}};
  auto p = env.Make();
  auto target = U("https://log.example/");
  EXPECT_EQ(Text(p.ProxyFor(target)), "direct");
  EXPECT_EQ(Text(p.ProxyFor(target)), "direct");
  EXPECT_EQ(env.winhttp.Asked(), 2u);
  EXPECT_NE(env.ChangedCounters().find("winhttp_proxy_err_other"), std::string::npos);
  EXPECT_EQ(env.Lines().at(0), "ovhttpproxy: winhttp: GetProxyForURL(\"https://log.example/\"): winapi error #12029/0x2efd");
}

// WinHTTP that does not answer within 5 seconds: the cached proxy is used,
// with a rate-limited line.
TEST(ProxierTest, SlowDiscoveryFallsBackToTheCachedProxy) {
  Env env;
  env.winhttp.answers = {{.proxy = "proxy1:8080"}, {.hang = true}, {.hang = true}, {.hang = true}};
  auto p = env.Make();
  auto target = U("https://log.example/");
  ASSERT_EQ(Text(p.ProxyFor(target)), "http://proxy1:8080");
  for (int i = 0; i < 3; ++i) {
    base::Result<std::optional<Url>> got = base::Fail(base::Error("not run"));
    std::thread t([&] { got = p.ProxyFor(target); });
    env.winhttp.AwaitAsked(2 + i);   // the query hangs
    if (!env.clock.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the 5-second limit to be armed");
    env.clock.Advance(kDiscoveryLimit);
    t.join();
    EXPECT_EQ(Text(got), "http://proxy1:8080");
  }
  EXPECT_NE(env.ChangedCounters().find("winhttp_proxy_err_timeout"), std::string::npos);
  std::string line = "ovhttpproxy: winhttp: GetProxyForURL(\"https://log.example/\"): timeout; using cached proxy "
                     "http://proxy1:8080";
  std::vector<std::string> want = {
      "ovhttpproxy: winhttp: updating cached proxy setting from <nil> to http://proxy1:8080",
      line,
      line,
      "[RATELIMIT] format(\"ovhttpproxy: winhttp: GetProxyForURL(%q): timeout; using cached proxy %v\")",
  };
  EXPECT_EQ(env.Lines(), want);
}

TEST(WinHTTPAnswerTest, ProxyTexts) {
  struct Case {
    std::string text;
    std::string want;
  };
  std::vector<Case> cases = {
      {"", "direct"},
      {"proxy1:8080;proxy2:8080", "http://proxy1:8080"},
      {"proxy1:8080", "http://proxy1:8080"},
      {"https://secure.example:8443", "https://secure.example:8443"},
      {"10.1.2.3:3128; 10.1.2.4:3128", "http://10.1.2.3:3128"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(ParseWinHTTPProxy(c.text)), c.want) << c.text;
}

}  // namespace
}  // namespace orvane::ovhttpproxy
