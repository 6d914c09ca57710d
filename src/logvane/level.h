// Verbosity markers inside log lines.
#pragma once

#include <string>
#include <string_view>

namespace orvane::logvane {

struct LeveledLine {
  int level = 0;
  // The line with its marker removed; `line` refers either to the caller's
  // bytes or to `storage`.
  std::string_view line;
  std::string storage;
};

// Finds the verbosity marker of a line: "[v1] " and "[v2] " (every
// occurrence removed), or "[v" NUL "JSON]" followed by a digit, which hands in
// a ready JSON object with that level (everything up to and including the
// digit removed). Lines starting with "{" and lines without "[v" are level 0
// and unchanged. The result may point into `line`.
LeveledLine ParseAndRemoveLogLevel(std::string_view line);

}  // namespace orvane::logvane
