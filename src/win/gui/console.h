// Gives a program started without standard handles (a GUI-subsystem program
// run from a console) the console of its parent: missing standard streams
// are re-opened on it. A parent without a console is not an error.
#pragma once

#include "base/error.h"

namespace orvane::gui {

[[nodiscard]] base::Error fixConsoleOutput();

}  // namespace orvane::gui
