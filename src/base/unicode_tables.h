// Rune range tables generated from the Unicode character database (see
// gen_unicode_tables.py). Ranges are inclusive and sorted, not overlapping.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::base::internal {

struct RuneRange {
  uint32_t lo;
  uint32_t hi;
};

extern const RuneRange kPrintRanges[];
extern const size_t kPrintRangesSize;
extern const RuneRange kNumberRanges[];
extern const size_t kNumberRangesSize;

}  // namespace orvane::base::internal
