#include "win/ui/service/command_line.h"

namespace orvane::ui {

std::string QuoteCommandLineArg(std::string_view s) {
  if (!s.empty() && s.find_first_of(" \t\"") == std::string_view::npos) return std::string(s);

  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  size_t backslashes = 0;
  for (char c : s) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // The backslashes before a quote are doubled, and the quote escaped.
      out.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out.push_back(c);
  }
  // Trailing backslashes would escape the closing quote: double them.
  out.append(backslashes, '\\');
  out.push_back('"');
  return out;
}

}  // namespace orvane::ui
