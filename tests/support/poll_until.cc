#include "support/poll_until.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/format.h"

namespace orvane::testing::internal {
namespace {

constexpr std::chrono::microseconds kLongestPause = std::chrono::milliseconds(16);

}  // namespace

PollSchedule::PollSchedule(std::chrono::milliseconds timeout) : deadline_(std::chrono::steady_clock::now() + timeout) {}

bool PollSchedule::Pause() {
  if (looked_after_deadline_) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline_) {
    // The deadline passed since the last look (a short sleep can wake early
    // or the look itself took the time): one more look, then give up.
    looked_after_deadline_ = true;
    return true;
  }
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause_, deadline_ - now));
  pause_ = std::min(pause_ * 2, kLongestPause);
  return true;
}

::testing::AssertionResult TimedOut(std::chrono::milliseconds timeout, std::string_view what) {
  return ::testing::AssertionFailure() << base::Sprintf("timed out after %v waiting for %s", timeout, what);
}

}  // namespace orvane::testing::internal

namespace orvane::testing {

void AbortStuck(std::string_view what) {
  const std::string message = base::Sprintf("timed out waiting for %s; ending the test process", what);
  ADD_FAILURE() << message;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace orvane::testing
