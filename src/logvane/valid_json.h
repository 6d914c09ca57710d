// Whether a buffer line is one well-formed JSON text, as the log service's
// reader would accept it; lines that are not travel as raw text records.
#pragma once

#include <string_view>

namespace orvane::logvane {

// True for one well-formed JSON text (invalid UTF-8 inside strings allowed)
// nested at most kMaxJsonDepth levels (json_line_parser.h).
bool ValidJson(std::string_view text);

}  // namespace orvane::logvane
