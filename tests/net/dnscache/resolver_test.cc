/*
 * Tests the caching resolver's LookupIP with scripted forward and fallback lookup functions. Tests
 * check how addresses are chosen from an answer, caching of public but not private answers until
 * the TTL passes, falling back when the forward lookup fails or answers nothing, and serving the
 * last good answer. The remaining tests cover IP literals and concurrent callers. A fake clock
 * drives expiry, and a log collector checks the exact debug lines.
 */
#include "net/dnscache/resolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/fake_clock.h"
#include "net/dnscache/fake_net.h"

namespace orvane::dnscache {
namespace {

using testing::IP;
using testing::IPs;

// Collects the resolver's log texts; the mutex guards the vector against calls from any thread the
// resolver logs from.
struct Lines {
  std::mutex mu;
  std::vector<std::string> lines;
  base::Logf Logf() {
    return [this](const base::LogLine& l) {
      std::lock_guard lock(mu);
      lines.emplace_back(l.text);
    };
  }
};

// With IPv4 present, ip is the first IPv4 address in the answer, and an IPv4-mapped IPv6 address
// counts as IPv4 once unmapped. With no IPv4, the IPv6 choice fills ip and ip6 stays empty. Both
// two-IPv6 answers pick 2001:db8::b.
TEST(ResolverTest, ChoosesPrimaryAndSecondaryAddressInAnswerOrder) {
  struct Case {
    std::vector<netip::Addr> answer;
    std::string ip, ip6;
  } cases[] = {
      {IPs({"2001:db8::a", "2001:db8::b", "203.0.113.3", "203.0.113.4"}), "203.0.113.3", "2001:db8::b"},
      {IPs({"203.0.113.3", "2001:db8::a", "2001:db8::b"}), "203.0.113.3", "2001:db8::b"},
      {IPs({"2001:db8::a", "2001:db8::b"}), "2001:db8::b", ""},
      {IPs({"::ffff:203.0.113.9", "2001:db8::a"}), "203.0.113.9", "2001:db8::a"},
  };
  for (const auto& c : cases) {
    // A fresh resolver per case keeps one case's cached answer from serving the next.
    Resolver r({.Forward = [&](const base::Context&, std::string_view) { return base::Result<std::vector<netip::Addr>>(c.answer); }});
    auto got = r.LookupIP(base::Context::Background(), "log.example");
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->ip.String(), c.ip);
    EXPECT_EQ(got->ip6.String(), c.ip6);
    EXPECT_EQ(got->all.size(), c.answer.size());
  }
}

TEST(ResolverTest, CachesPublicAnswersForTheTTLButNeverPrivateOnes) {
  base::FakeClock clock;
  std::atomic<int> calls{0};
  Lines lines;
  Resolver r({.Forward =
                  [&](const base::Context&, std::string_view host) -> base::Result<std::vector<netip::Addr>> {
                    calls++;
                    if (host == "lan.example") return IPs({"192.168.1.10"});
                    return IPs({"203.0.113.5"});
                  },
              .Logf = lines.Logf(),
              .Debug = true,
              .Clock = &clock});
  auto ctx = base::Context::Background();
  for (int i = 0; i < 2; i++) ASSERT_TRUE(r.LookupIP(ctx, "lan.example"));
  // A private-range answer is returned to the caller but never stored, so each lookup goes to
  // Forward and logs "not caching".
  EXPECT_EQ(calls.load(), 2) << "a private answer must be asked again every time";

  calls = 0;
  for (int i = 0; i < 2; i++) ASSERT_TRUE(r.LookupIP(ctx, "pub.example"));
  EXPECT_EQ(calls.load(), 1);
  // Advancing exactly kDefaultTTL is enough to expire the entry, so the third lookup calls Forward
  // again.
  clock.Advance(kDefaultTTL);
  ASSERT_TRUE(r.LookupIP(ctx, "pub.example"));
  EXPECT_EQ(calls.load(), 2) << "expired entry must be looked up again";

  std::vector<std::string> want = {
      "dnscache: \"lan.example\" resolved to private IP 192.168.1.10; using but not caching",
      "dnscache: \"lan.example\" resolved to private IP 192.168.1.10; using but not caching",
      "dnscache: \"pub.example\" resolved to IP 203.0.113.5; caching",
      "dnscache: \"pub.example\" = 203.0.113.5 (cached)",
      "dnscache: \"pub.example\" resolved to IP 203.0.113.5; caching",
  };
  EXPECT_EQ(lines.lines, want);
}

TEST(ResolverTest, FallbackAndLastGoodGiveSecondChances) {
  base::FakeClock clock;
  bool forward_fails = false;
  std::vector<netip::Addr> fallback_answer;
  Lines lines;
  Resolver r({.Forward =
                  [&](const base::Context&, std::string_view host) -> base::Result<std::vector<netip::Addr>> {
                    if (forward_fails) return base::Fail(base::Errorf("lookup %s: no such host", host));
                    // An empty answer counts as no IPs rather than an error; the two cases are
                    // logged with different reasons for using the fallback.
                    return std::vector<netip::Addr>{};
                  },
              .LookupIPFallback =
                  [&](const base::Context&, std::string_view) -> base::Result<std::vector<netip::Addr>> {
                    if (fallback_answer.empty()) return base::Fail(base::Error("no DNS fallback candidates remain"));
                    return fallback_answer;
                  },
              .UseLastGood = true,
              .Logf = lines.Logf(),
              .Debug = true,
              .Clock = &clock});
  auto ctx = base::Context::Background();

  // Forward answers nothing and the fallback has nothing either.
  auto none = r.LookupIP(ctx, "log.example");
  ASSERT_FALSE(none);
  // The fallback's own error is returned when Forward answered nothing.
  EXPECT_EQ(none.error().message(), "no DNS fallback candidates remain");

  fallback_answer = IPs({"198.51.100.7"});
  auto got = r.LookupIP(ctx, "log.example");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->ip.String(), "198.51.100.7");

  // Expired, and now both lookups fail: the last good answer is served.
  clock.Advance(kDefaultTTL + std::chrono::seconds(1));
  forward_fails = true;
  fallback_answer.clear();
  auto stale = r.LookupIP(ctx, "log.example");
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->ip.String(), "198.51.100.7");

  std::vector<std::string> want = {
      "dnscache: resolving \"log.example\" using fallback resolver due to no returned IPs",
      "dnscache: error resolving \"log.example\": no DNS fallback candidates remain",
      "dnscache: resolving \"log.example\" using fallback resolver due to no returned IPs",
      "dnscache: \"log.example\" resolved to IP 198.51.100.7; caching",
      "dnscache: resolving \"log.example\" using fallback resolver due to error",
      "dnscache: \"log.example\" using 198.51.100.7 after error",
  };
  EXPECT_EQ(lines.lines, want);
}

TEST(ResolverTest, NoAnswerWithoutFallbackIsAnError) {
  Resolver r({.Forward = [](const base::Context&, std::string_view) {
    return base::Result<std::vector<netip::Addr>>(std::vector<netip::Addr>{});
  }});
  auto got = r.LookupIP(base::Context::Background(), "empty.example");
  ASSERT_FALSE(got);
  // Without a fallback, an empty forward answer becomes an error naming the host.
  EXPECT_EQ(got.error().message(), "no IPs for \"empty.example\" found");
}

TEST(ResolverTest, IPLiteralIsReturnedWithoutLookup) {
  int calls = 0;
  Resolver r({.Forward = [&](const base::Context&, std::string_view) {
    calls++;
    return base::Result<std::vector<netip::Addr>>(std::vector<netip::Addr>{});
  }});
  // An IPv4-mapped literal is unmapped into ip, leaves ip6 invalid and never calls Forward.
  auto got = r.LookupIP(base::Context::Background(), "::ffff:127.0.0.1");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->ip.String(), "127.0.0.1");
  EXPECT_FALSE(got->ip6.IsValid());
  EXPECT_EQ(calls, 0);
}

// Concurrent callers share one lookup; one that gives up early gets its
// context's error while the lookup goes on and fills the cache.
TEST(ResolverTest, ConcurrentLookupsCoalesceAndOutliveImpatientCallers) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> calls{0};
  // Forward blocks until release is set, so the cancelled caller must return while a lookup is
  // still running.
  Resolver r({.Forward = [&](const base::Context&, std::string_view) -> base::Result<std::vector<netip::Addr>> {
    calls++;
    std::unique_lock lock(mu);
    // Bounded: a resolver that ignored the impatient caller's cancel would
    // otherwise keep every thread of the test waiting here.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; })) << "never released";
    return IPs({"203.0.113.8"});
  }});
  auto [impatient, cancel] = base::Context::WithCancel(base::Context::Background());
  base::Result<LookupResult> patient_result = base::Fail(base::Error("not run"));
  std::thread patient([&] { patient_result = r.LookupIP(base::Context::Background(), "slow.example"); });
  // Cancellation happens before this thread is joined, so its lookup must end with a kCanceled
  // error and must not wait for Forward to return.
  std::thread gives_up([&, ctx = impatient] {
    auto got = r.LookupIP(ctx, "slow.example");
    ASSERT_FALSE(got);
    EXPECT_TRUE(base::Is(got.error(), base::ErrorKind::kCanceled));
  });
  cancel();
  gives_up.join();
  {
    std::lock_guard lock(mu);
    release = true;
    cv.notify_all();
  }
  patient.join();
  ASSERT_TRUE(patient_result);
  EXPECT_EQ(patient_result->ip.String(), "203.0.113.8");
  // Forward has been called once across all three lookups, so this lookup is served from the cache
  // filled after the impatient caller gave up.
  ASSERT_TRUE(r.LookupIP(base::Context::Background(), "slow.example"));
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace orvane::dnscache
