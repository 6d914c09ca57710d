// Waiting for what another process does. The harness cannot be told when a
// window appears or a line is printed, so it looks again every few
// milliseconds until the condition holds or the time limit passes; the limit
// only bounds a failing test, it never decides an outcome.
#pragma once

#include <chrono>
#include <thread>

namespace orvane::e2e::win32 {

using namespace std::chrono_literals;

// What the helpers use when the caller names no limit: generous, because a
// program start under Wine can take seconds on a loaded machine.
inline constexpr std::chrono::milliseconds kDefaultTimeout = 20s;
inline constexpr std::chrono::milliseconds kPollInterval = 10ms;

// Calls `done` until it returns true (gives true) or `timeout` has passed
// (gives false; `done` was called at least once). Any thread.
template <typename F>
[[nodiscard]] bool PollUntil(std::chrono::milliseconds timeout, F&& done) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace orvane::e2e::win32
