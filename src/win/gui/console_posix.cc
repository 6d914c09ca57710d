#include "win/gui/console.h"

namespace orvane::gui {

// Processes here always inherit their standard streams.
base::Error fixConsoleOutput() { return {}; }

}  // namespace orvane::gui
