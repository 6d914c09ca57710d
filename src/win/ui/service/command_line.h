// Quoting one argument for a Windows command line, so that the C runtime's
// and CommandLineToArgvW's parsing give back exactly the original text.
#pragma once

#include <string>
#include <string_view>

namespace orvane::ui {

// Returns s unchanged when it is not empty and holds no blank, tab or double
// quote. Otherwise wraps it in double quotes, escapes each double quote with
// a backslash and doubles the backslashes that precede a double quote or the
// closing quote; other backslashes stay single ("C:\Program Files\x.exe"
// becomes "\"C:\Program Files\x.exe\""). An empty text gives "\"\"".
std::string QuoteCommandLineArg(std::string_view s);

}  // namespace orvane::ui
