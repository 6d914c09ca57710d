// The JSON record: a line that starts with "{" re-encoded with the
// uploader's stamp.
#pragma once

#include <string>
#include <string_view>

#include "logvane/text_record.h"

namespace orvane::logvane {

// Appends the record for a JSON line to `out`, ending with a newline.
// A line that is not a JSON object, or nests deeper than kMaxJsonDepth,
// becomes {"text": <the whole line>}. A
// non-null "logvane" member of the line moves to "error_has_logvane"; the
// stamp (when present) replaces "logvane"; "v" is set for levels above 0.
// With low_mem a "text" string longer than 254 bytes is cut to 254 bytes
// plus "…". Members are written sorted by name.
void AppendJsonRecord(std::string& out, std::string_view line, const Stamp& stamp, int level,
                      bool low_mem);

}  // namespace orvane::logvane
