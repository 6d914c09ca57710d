#include "net/dnscache/dialer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/fake_clock.h"
#include "net/dnscache/fake_net.h"
#include "support/poll_until.h"

namespace orvane::dnscache {
namespace {

using testing::IPs;
using testing::ScriptedDial;

LookupFunc Answer(std::vector<netip::Addr> addrs, std::atomic<int>* calls = nullptr) {
  return [addrs, calls](const base::Context&, std::string_view) -> base::Result<std::vector<netip::Addr>> {
    if (calls) (*calls)++;
    return addrs;
  };
}

TEST(DialerTest, AddressWithoutPortGoesToTheUnderlyingDialUnchanged) {
  ScriptedDial fwd({{"no-port-here", "ok"}});
  Dialer d(fwd.Func(), std::make_shared<Resolver>());
  auto c = d.DialContext(base::Context::Background(), "tcp", "no-port-here");
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(fwd.Dials(), std::vector<std::string>{"no-port-here"});
}

// Two IPv4 and one IPv6 address: IPv6 first, IPv4 #1 after the stagger delay
// (the clock is fake, so nothing starts until the test moves it), IPv4 #2 at
// once when IPv4 #1 fails.
TEST(DialerTest, RaceStaggersAttemptsAndAdvancesOnFailure) {
  base::FakeClock clock;
  ScriptedDial fwd({{"[2001:db8::1]:443", "hang"}, {"203.0.113.1:443", "refuse"}, {"203.0.113.2:443", "ok"}});
  auto r = std::make_shared<Resolver>(ResolverOptions{
      .Forward = Answer(IPs({"203.0.113.1", "203.0.113.2", "2001:db8::1"})), .Clock = &clock});
  Dialer d(fwd.Func(), r);
  base::Result<net::ConnPtr> got = base::Fail(base::Error("not run"));
  std::thread t([&] { got = d.DialContext(base::Context::Background(), "tcp", "log.example:443"); });
  fwd.AwaitDials(1);
  if (!clock.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the stagger timer to be armed");
  EXPECT_EQ(fwd.Dials().size(), 1u);
  clock.Advance(kStaggerDelay - std::chrono::milliseconds(1));
  EXPECT_EQ(fwd.Dials().size(), 1u) << "second attempt started before the stagger delay";
  clock.Advance(std::chrono::milliseconds(1));
  t.join();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ((*got)->RemoteAddr(), "203.0.113.2:443");
  std::vector<std::string> want = {"[2001:db8::1]:443", "203.0.113.1:443", "203.0.113.2:443"};
  EXPECT_EQ(fwd.Dials(), want);
}

// An attempt that fails before its launch has finished still starts the next
// one at once: its signal was once cleared by the launch, and the race then
// waited for a stagger timer that a fake clock never fires. Repeated because
// the loss needed the failing thread to win a short race.
TEST(DialerTest, AnAttemptFailingAtOnceNeverWaitsForTheStaggerTimer) {
  for (int i = 0; i < 300; ++i) {
    base::FakeClock clock;
    ScriptedDial fwd({{"203.0.113.1:443", "refuse"}, {"203.0.113.2:443", "ok"}});
    auto r = std::make_shared<Resolver>(
        ResolverOptions{.Forward = Answer(IPs({"203.0.113.1", "203.0.113.2"})), .Clock = &clock});
    Dialer d(fwd.Func(), r);
    auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), std::chrono::seconds(10));
    auto got = d.DialContext(ctx, "tcp", "log.example:443");
    cancel();
    ASSERT_TRUE(got) << "round " << i << ": " << got.error().message();
    EXPECT_EQ((*got)->RemoteAddr(), "203.0.113.2:443");
  }
}

// One refusing IPv4 address: its IPv6 partner is tried, then the bootstrap
// lookup's addresses are raced.
TEST(DialerTest, FailedDirectAttemptsFallBackToBootstrapAddresses) {
  ScriptedDial fwd({{"198.51.100.9:443", "ok"}});
  std::atomic<int> fallback_calls{0};
  auto r = std::make_shared<Resolver>(ResolverOptions{
      .Forward = Answer(IPs({"203.0.113.1", "2001:db8::1"})),
      .LookupIPFallback = Answer(IPs({"203.0.113.1", "198.51.100.9"}), &fallback_calls)});
  Dialer d(fwd.Func(), r);
  auto got = d.DialContext(base::Context::Background(), "tcp", "log.example:443");
  ASSERT_TRUE(got) << got.error().message();
  // The address that already failed in this dial is not tried again.
  std::vector<std::string> want = {"203.0.113.1:443", "[2001:db8::1]:443", "198.51.100.9:443"};
  EXPECT_EQ(fwd.Dials(), want);
  EXPECT_EQ(fallback_calls.load(), 1);
}

TEST(DialerTest, BootstrapIsSkippedWhenTheFailedAddressConnectedBefore) {
  ScriptedDial ok{{"203.0.113.1:443", "ok"}};
  std::atomic<bool> refuse{false};
  ScriptedDial refusing;
  net::DialFunc fwd = [&](const base::Context& ctx, std::string_view n, std::string_view a) {
    return refuse ? refusing.Func()(ctx, n, a) : ok.Func()(ctx, n, a);
  };
  std::atomic<int> fallback_calls{0};
  auto r = std::make_shared<Resolver>(ResolverOptions{
      .Forward = Answer(IPs({"203.0.113.1"})), .LookupIPFallback = Answer(IPs({"198.51.100.9"}), &fallback_calls)});
  Dialer d(fwd, r);
  ASSERT_TRUE(d.DialContext(base::Context::Background(), "tcp", "log.example:443"));
  refuse = true;
  auto got = d.DialContext(base::Context::Background(), "tcp", "log.example:443");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "dial tcp 203.0.113.1:443: connect: connection refused");
  EXPECT_EQ(fallback_calls.load(), 0);
}

TEST(DialerTest, RaceFailsWithTheFirstErrorOnceEveryAddressFailed) {
  base::FakeClock clock;
  ScriptedDial fwd;
  auto r = std::make_shared<Resolver>(
      ResolverOptions{.Forward = Answer(IPs({"203.0.113.1", "203.0.113.2"})), .Clock = &clock});
  Dialer d(fwd.Func(), r);
  auto got = d.DialContext(base::Context::Background(), "tcp", "log.example:80");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "dial tcp 203.0.113.1:80: connect: connection refused");
  EXPECT_EQ(fwd.Dials().size(), 2u);
}

TEST(DialerTest, UnresolvableHostNamesTheHost) {
  ScriptedDial fwd;
  auto r = std::make_shared<Resolver>(ResolverOptions{
      .Forward = [](const base::Context&, std::string_view h) -> base::Result<std::vector<netip::Addr>> {
        return base::Fail(base::Errorf("lookup %s: no such host", h));
      }});
  Dialer d(fwd.Func(), r);
  auto got = d.DialContext(base::Context::Background(), "tcp", "nowhere.example:443");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "failed to resolve \"nowhere.example\": lookup nowhere.example: no such host");
  EXPECT_TRUE(fwd.Dials().empty());
}

}  // namespace
}  // namespace orvane::dnscache
