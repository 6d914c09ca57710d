// The bug report: a marker the daemon puts into its logs (or one made here
// when the daemon cannot be reached), written with instructions into a new
// text file in the temporary folder and shown in Notepad.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "win/ui/shell/notepad.h"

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

}  // namespace orvane::ui
