// A simdjson on-demand walk over a notification that reads every member the
// tray program keeps (the reference the streaming decoder is measured
// against). Benchmark only: simdjson needs the whole message in memory.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::bench {

struct WalkResult {
  uint64_t checksum = 0;  // string lengths and numbers read, so nothing is skipped unread
  size_t peers = 0;
};

// `json` must be followed by at least 64 readable bytes (simdjson's padding).
WalkResult SimdjsonWalkNotify(std::string_view json);

}  // namespace orvane::bench
