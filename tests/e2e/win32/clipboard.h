// The clipboard as another program left it.
#pragma once

#include <optional>
#include <string>

namespace orvane::e2e::win32 {

// The Unicode text on the clipboard; none when there is none or another
// program holds the clipboard now. Read it only once the program under
// test is done with it (after the balloon that follows its copy).
std::optional<std::string> ClipboardText();

}  // namespace orvane::e2e::win32
