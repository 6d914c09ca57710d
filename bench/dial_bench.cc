// Dialing through the caching resolver and racing dialer against a plain
// dial of the same loopback address, and the time to the first success of a
// race whose first candidate never answers (on the fake clock: the stagger
// delay exactly).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "base/fake_clock.h"
#include "net/conn/tcp_dialer.h"
#include "net/conn/tcp_listener.h"
#include "net/dnscache/dialer.h"
#include "net/dnscache/fake_net.h"
#include "net/dnscache/resolver.h"

namespace orvane {
namespace {

// Accepts and closes connections until destroyed.
class Sink {
 public:
  Sink() : listener_(std::move(*net::ListenTcp("127.0.0.1:0"))) {
    thread_ = std::thread([this] {
      while (auto c = listener_->Accept(base::Context::Background())) (*c)->Close();
    });
  }
  ~Sink() {
    listener_->Close();
    thread_.join();
  }
  std::string Port() const { return std::to_string(listener_->Port()); }

 private:
  std::unique_ptr<net::TcpListener> listener_;
  std::thread thread_;
};

dnscache::LookupFunc Answer(std::vector<netip::Addr> addrs) {
  return [addrs](const base::Context&, std::string_view) -> base::Result<std::vector<netip::Addr>> { return addrs; };
}

void BM_DirectDial(benchmark::State& state) {
  Sink sink;
  net::TcpDialer d;
  std::string address = "127.0.0.1:" + sink.Port();
  for (auto _ : state) {
    auto c = d.Dial(base::Context::Background(), "tcp", address);
    if (!c) state.SkipWithError(c.error().message().c_str());
    (*c)->Close();
  }
}
BENCHMARK(BM_DirectDial)->UseRealTime();

// One cached address: resolve from the cache, one attempt.
// Two cached addresses (the same one twice): the race's launcher and
// attempt threads run, with one attempt after de-duplication.
void BM_CachedNameDial(benchmark::State& state) {
  Sink sink;
  auto ip = testing::IP("127.0.0.1");
  std::vector<netip::Addr> answer(state.range(0), ip);
  auto resolver = std::make_shared<dnscache::Resolver>(dnscache::ResolverOptions{.Forward = Answer(answer)});
  dnscache::Dialer dialer(net::TcpDialer{}.AsDialFunc(), resolver);
  std::string address = "bench.example:" + sink.Port();
  for (auto _ : state) {
    auto c = dialer.DialContext(base::Context::Background(), "tcp", address);
    if (!c) state.SkipWithError(c.error().message().c_str());
    (*c)->Close();
  }
}
BENCHMARK(BM_CachedNameDial)->Arg(1)->Arg(2)->UseRealTime();

// The two dials alternate within one run, so drift of the shared machine
// (and the sockets left in TIME_WAIT) weighs on both alike; reports each
// mean and the cached dial's overhead.
void BM_CachedVsDirectPaired(benchmark::State& state) {
  Sink sink;
  net::TcpDialer direct;
  auto resolver = std::make_shared<dnscache::Resolver>(
      dnscache::ResolverOptions{.Forward = Answer({testing::IP("127.0.0.1")})});
  dnscache::Dialer cached(net::TcpDialer{}.AsDialFunc(), resolver);
  std::string ip_address = "127.0.0.1:" + sink.Port();
  std::string name_address = "bench.example:" + sink.Port();
  using Clock = std::chrono::steady_clock;
  Clock::duration t_direct{}, t_cached{};
  bool direct_first = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      bool use_direct = (k == 0) == direct_first;
      auto start = Clock::now();
      auto c = use_direct ? direct.Dial(base::Context::Background(), "tcp", ip_address)
                          : cached.DialContext(base::Context::Background(), "tcp", name_address);
      (use_direct ? t_direct : t_cached) += Clock::now() - start;
      if (!c) {
        state.SkipWithError(c.error().message().c_str());
        break;
      }
      (*c)->Close();
    }
    direct_first = !direct_first;
  }
  double n = static_cast<double>(state.iterations());
  double d = std::chrono::duration<double, std::micro>(t_direct).count() / n;
  double c = std::chrono::duration<double, std::micro>(t_cached).count() / n;
  state.counters["direct_us"] = d;
  state.counters["cached_us"] = c;
  state.counters["overhead_pct"] = (c - d) / d * 100;
}
BENCHMARK(BM_CachedVsDirectPaired)->UseRealTime();

// The resolver's share of a cached-name dial: a lookup answered from the cache.
void BM_CachedLookup(benchmark::State& state) {
  auto resolver = std::make_shared<dnscache::Resolver>(
      dnscache::ResolverOptions{.Forward = Answer({testing::IP("127.0.0.1")})});
  for (auto _ : state) {
    auto r = resolver->LookupIP(base::Context::Background(), "bench.example");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CachedLookup);

// The first candidate hangs; the second starts when the stagger delay has
// passed on the fake clock and succeeds. Reports the fake time from the
// start of the dial to its connection.
void BM_RaceFirstCandidateNeverAnswers(benchmark::State& state) {
  base::FakeClock clock;
  testing::ScriptedDial fwd({{"203.0.113.1:443", "hang"}, {"203.0.113.2:443", "ok"}});
  auto resolver = std::make_shared<dnscache::Resolver>(dnscache::ResolverOptions{
      .Forward = Answer(testing::IPs({"203.0.113.1", "203.0.113.2"})), .Clock = &clock});
  dnscache::Dialer dialer(fwd.Func(), resolver);
  double fake_ms_total = 0;
  size_t dials = 0;
  for (auto _ : state) {
    auto start = clock.SteadyNow();
    std::chrono::steady_clock::time_point done;
    std::thread t([&] {
      auto c = dialer.DialContext(base::Context::Background(), "tcp", "race.example:443");
      done = clock.SteadyNow();
      if (!c || (*c)->RemoteAddr() != "203.0.113.2:443") state.SkipWithError("race did not reach the second candidate");
    });
    fwd.AwaitDials(dials + 1);
    if (!clock.BlockUntilWaiters(1)) std::abort();  // the stagger timer
    clock.Advance(dnscache::kStaggerDelay);
    t.join();
    dials += 2;
    fake_ms_total += std::chrono::duration<double, std::milli>(done - start).count();
  }
  state.counters["fake_ms_to_first_success"] = fake_ms_total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaceFirstCandidateNeverAnswers)->UseRealTime();

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
