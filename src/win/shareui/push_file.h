// The /push verb: the first process opens the send window, every later one
// hands its file to that window and exits.
#pragma once

#include <string_view>

#include "base/clock.h"
#include "win/shareui/send_window.h"

namespace orvane::shareui {

// How often and how far apart the receiver window is looked for.
inline constexpr int kFindWindowTries = 50;
inline constexpr base::Duration kFindWindowInterval = std::chrono::milliseconds(100);

// The whole /push behaviour for `path` (handed over exactly as given);
// returns when the process should exit. The calling thread becomes the UI
// thread of the send window when this process builds it.
void PushFile(std::string_view path);
// The same with the daemon's address and the clocks of tests.
void PushFile(std::string_view path, const AppOptions& options, base::Clock& clock);

}  // namespace orvane::shareui
