// The process entry of orvane-ipn: the tray application, or one of the
// installer's maintenance verbs. Returns the exit status; fatal paths end
// the process with status 1 through the standard logger.
#pragma once

#include <string>
#include <vector>

namespace orvane::gui {

int Main(const std::vector<std::string>& argv);

}  // namespace orvane::gui
