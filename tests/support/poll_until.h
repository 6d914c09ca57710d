// Waiting for what another thread or process does when nothing can tell the
// test that it happened (a window appearing, a line in a log file, a state a
// background task reaches): look again, a little less often each time, until
// the condition holds or the time limit passes. The limit only bounds a
// failing test, it never decides an outcome, so it is generous; it stays far
// below ctest's own limit so that a failure names what was missing instead of
// ending in a killed process.
#pragma once

#include <chrono>
#include <string_view>

#include <gtest/gtest.h>

namespace orvane::testing {

// The limit when a caller names none: a program start under Wine on a loaded
// machine can take seconds.
inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(20);

namespace internal {

// The pauses between two looks: 1 ms, doubling up to 16 ms, never past the
// deadline. Not thread-safe; one per wait.
class PollSchedule {
 public:
  explicit PollSchedule(std::chrono::milliseconds timeout);
  // Sleeps until the next look; false (without sleeping) once a look has
  // been made after the deadline.
  bool Pause();

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::microseconds pause_{1000};
  bool looked_after_deadline_ = false;
};

::testing::AssertionResult TimedOut(std::chrono::milliseconds timeout, std::string_view what);

}  // namespace internal

// Calls `done` until it returns true (success) or `timeout` has passed: then
// the failure reads "timed out after <timeout> waiting for <what>". `done` is
// called at least once, and once at or after the deadline, so a condition
// that became true during the last pause still counts. Any thread; `done`
// runs on the caller's.
//
//   ASSERT_TRUE(PollUntil(kWaitLimit, "the tool tip \"Connected\"", [&] { return Tip() == "Connected"; }));
template <typename Done>
[[nodiscard]] ::testing::AssertionResult PollUntil(std::chrono::milliseconds timeout, std::string_view what,
                                                   Done&& done) {
  internal::PollSchedule schedule(timeout);
  do {
    if (done()) return ::testing::AssertionSuccess();
  } while (schedule.Pause());
  return internal::TimedOut(timeout, what);
}

// For a wait that cannot be abandoned (a thread or future that would block
// its destructor): reports "timed out waiting for <what>" as a test failure
// and on standard error, then ends the process, so that ctest shows the
// reason instead of its own timeout.
[[noreturn]] void AbortStuck(std::string_view what);

}  // namespace orvane::testing
