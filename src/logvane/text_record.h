// The text record: one JSON object per log line, built byte for byte in one
// pre-sized buffer without a general JSON encoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace orvane::logvane {

inline constexpr size_t kMaxTextSize = 16384;
inline constexpr size_t kMaxTextSizeLowMem = 4096;

// The "logvane" stamp of a record; a record without client time, process ID
// and sequence number has no stamp.
struct Stamp {
  std::optional<base::Time> client_time;  // absent: client time skipped
  uint32_t proc_id = 0;                   // 0: not stamped
  uint64_t proc_seq = 0;                  // 0: not stamped
};

// Appends the record for `line` (a log line, its newline included if any)
// to `out`, ending with a newline: the stamp, the metrics text (unescaped,
// left out when empty), "v" for levels 1 to 9, and the escaped text, cut to
// the text limit with the mark "…+N". Control bytes without a letter escape
// are written as \u00XX so the record stays JSON; other bytes, invalid UTF-8
// included, are copied unchanged.
void AppendTextRecord(std::string& out, std::string_view line, const Stamp& stamp,
                      std::string_view metrics, int level, bool low_mem);

// Appends t as RFC 3339 in UTC with up to nine fraction digits, trailing zeros
// removed.
void AppendClientTime(std::string& out, base::Time t);

}  // namespace orvane::logvane
