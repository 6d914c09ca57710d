// Texts of the menu's status rows.
#pragma once

#include <cstdint>
#include <string>

#include "base/time.h"

namespace orvane::ui {

// A byte count with one decimal and a binary unit: 0B, 1.5KB, 1KB, 1024KB.
std::string beautifyBytes(int64_t n);

// How long until `expiry`, seen from `now` in the local zone: seconds and
// minutes, hours and minutes, or a calendar difference in years, months,
// days and hours. Empty when the expiry has passed.
std::string getDurationString(base::Time now, base::Time expiry);

}  // namespace orvane::ui
