// The headless desktop's dialogs and plain windows, for tests that drive
// the dialogs of a program running in the same process.
#pragma once

#include <vector>

namespace orvane::kivo {
class Dialog;
}

namespace orvane::kivo::headless {

// The live dialogs, oldest first. Read on the UI thread (post a closure
// with Desktop::Post to get there).
std::vector<Dialog*> Dialogs();

}  // namespace orvane::kivo::headless
