// Sending a list of files to one device with a progress window that the
// user may close to cancel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"

namespace orvane::shareui {

// How long the full bar stays up after the last file.
inline constexpr base::Duration kFullBarPause = std::chrono::seconds(1);

// Reads every file's size first (the first failure is returned before
// anything is shown), then shows the progress window "Sending files to %q"
// and sends the files in order on a task while the UI thread runs the
// window's modal loop. Closing the window cancels the transfer; the result
// is then the cancellation error. No error when all were sent. `clock`
// times the pause with the full bar. UI thread.
[[nodiscard]] base::Error sendAll(const base::Context& ctx, const std::vector<std::string>& paths,
                                  std::string_view target_name, std::string_view peer_api_url,
                                  base::Clock& clock = base::RealClock());

}  // namespace orvane::shareui
