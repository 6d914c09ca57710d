// The bug report: a marker the daemon puts into its logs (or one made here
// when the daemon cannot be reached), written with instructions into a new
// text file in the temporary folder and shown in Notepad.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"

namespace orvane::ui {

// The environment knob naming the support address written into the file.
inline constexpr std::string_view kSupportEmailKnob = "OV_SUPPORT_EMAIL";
inline constexpr std::string_view kDefaultSupportEmail = "support@orvane.com";
std::string supportEmail();

// n pseudo-random bytes as 2n lower-case hexadecimal digits.
std::string randHex(int n);
// "BUG-<logid>-<YYYYMMDDhhmmss>Z-frontend<16 hex digits>", the time in UTC.
std::string localBugMarker(std::string_view logid, base::Time now);
// The file's text, Windows line ends.
std::string bugReportText(std::string_view marker, std::string_view email);

// Starts Notepad (found on the search path, never in the current folder)
// with `path` as its one argument and waits until it exits or ctx ends; in
// the second case Notepad stays open and ctx's error is returned. The Linux
// build appends "notepad <path>" to the file named by ORVANE_TEST_SHELL_LOG;
// with ORVANE_TEST_NOTEPAD_STAYS_OPEN set it then waits for ctx as if the
// window were never closed, else it returns at once. Any thread but the UI
// thread.
[[nodiscard]] base::Error runNotepad(const base::Context& ctx, std::string_view path);

}  // namespace orvane::ui
