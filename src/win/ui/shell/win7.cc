/*
 * Matches Windows 7 by the version prefix "6.1."; the note ends with a blank CRLF line.
 */
#include "win/ui/shell/win7.h"

namespace orvane::ui {

std::string win7hotfixmsgFor(std::string_view osVersion) {
  if (!osVersion.starts_with("6.1.")) return "";
  return "For Windows 7, see " + std::string(kWin7HelpURL) +
         " for the OS updates necessary to run Orvane.\r\n\r\n";
}

}  // namespace orvane::ui
