// The note shown to users of Windows 7 in error texts: a page of ours lists
// the operating-system updates the program needs there.
#pragma once

#include <string>
#include <string_view>

namespace orvane::ui {

// The page with the Windows 7 updates (a setting of the vendor's site).
inline constexpr std::string_view kWin7HelpURL = "https://orvane.com/s/win7-updates";

// The note for an operating-system version text ("6.1.7601" is Windows 7),
// empty for any other version.
std::string win7hotfixmsgFor(std::string_view osVersion);

// The note for the running system.
std::string win7hotfixmsg();

}  // namespace orvane::ui
