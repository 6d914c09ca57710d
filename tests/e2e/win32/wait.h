// Waiting for what another process does. The harness cannot be told when a
// window appears or a line is printed, so it polls (support/poll_until.h);
// the limit only bounds a failing test, it never decides an outcome.
#pragma once

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/poll_until.h"

namespace orvane::e2e::win32 {

using namespace std::chrono_literals;
using orvane::testing::PollUntil;

// What the helpers use when the caller names no limit: generous, because a
// program start under Wine can take seconds on a loaded machine.
inline constexpr std::chrono::milliseconds kDefaultTimeout = orvane::testing::kWaitLimit;

// A wait that did not end, as the harness's functions report it: Timeout,
// with the wait's own message ("timed out after 20s waiting for ...").
inline base::Error TimedOut(const ::testing::AssertionResult& waited) {
  return base::Error("e2e: " + std::string(waited.message()), base::ErrorKind::kTimeout);
}

}  // namespace orvane::e2e::win32
