// The update checker: the package server's JSON feed, the poll schedule and
// the prompt behind the "Update" menu item. The program never downloads or
// runs an installer itself; it only opens the installer's address in the
// browser. The application's side (poll, client-version news, visibility,
// prompt) is in app.h; these are the parts that need no application object.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/format.h"
#include "kivo/main_window.h"
#include "win/ui/update_feed.h"

namespace orvane::ui {

// The environment knob naming the package server's base address.
inline constexpr std::string_view kUpdateFeedURLKnob = "OV_UPDATE_FEED_URL";
inline constexpr std::string_view kDefaultUpdateFeedURL = "https://pkgs.orvane.com";
// Feed answers are small; anything larger is refused.
inline constexpr size_t kMaxFeedAnswer = 1 << 20;

// Sends the feed request (the connection is closed afterwards) and reads the
// answer; the status code is not looked at. The only time limit is ctx's.
[[nodiscard]] base::Result<feedAnswer> fetchLatestVersion(const base::Context& ctx, const feedRequest& r,
                                                          const base::Logf& logf);

// lo plus a whole number of seconds drawn uniformly from [0, whole seconds
// between lo and hi); lo when they are less than a second apart.
base::Duration between(base::Duration lo, base::Duration hi, std::mt19937_64& rng);
base::Duration between(base::Duration lo, base::Duration hi);

// The native architecture from IsWow64Process2's answer: with the call
// succeeding and a non-zero process machine, the native machine decides
// (0x014C "x86", 0x8664 "amd64", 0xAA64 "arm64", others "amd64"); else "amd64".
std::string archFromMachines(bool callSucceeded, uint16_t processMachine, uint16_t nativeMachine);
// The running system's native architecture (Linux build: "amd64").
std::string nativeArch();

// The update prompt behind the "Update" item (UI thread; boxes owned by
// owner). `latest` is the display form ("unknown" when none is known).
// `installer` looks up the installer address on Yes; `open` opens it.
struct updatePromptDeps {
  kivo::MainWindow* owner = nullptr;
  base::Logf logf;
  bool known = false;  // a latest version is known
  std::string latest;
  std::string current;
  std::string track;
  std::function<base::Result<std::string>()> installer;
  std::function<void(const std::string&)> open;
};
void runUpdatePrompt(const updatePromptDeps& d);

}  // namespace orvane::ui
