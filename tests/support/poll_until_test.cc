#include "support/poll_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PollUntilTest, SeesAConditionAnotherThreadBringsAbout) {
  std::atomic<bool> done{false};
  std::jthread setter([&] { done = true; });
  EXPECT_TRUE(PollUntil(kWaitLimit, "the other thread", [&] { return done.load(); }));
}

TEST(PollUntilTest, LooksOnceMoreAtTheDeadline) {
  // True only from the deadline on: a wait that gives up without a last look
  // after its final pause reports a condition that holds as missing.
  const auto deadline = Clock::now() + 30ms;
  EXPECT_TRUE(PollUntil(30ms, "the deadline", [&] { return Clock::now() >= deadline; }));
}

TEST(PollUntilTest, FailureNamesWhatWasAwaitedAndTheLimit) {
  int looks = 0;
  auto r = PollUntil(5ms, "the door to open", [&] {
    ++looks;
    return false;
  });
  EXPECT_FALSE(r);
  EXPECT_STREQ(r.message(), "timed out after 5ms waiting for the door to open");
  EXPECT_GE(looks, 2) << "one look at the start and one at the deadline";
}

}  // namespace
}  // namespace orvane::testing
