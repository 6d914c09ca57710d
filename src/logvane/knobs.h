// The environment knobs the uploader reads.
#pragma once

#include <string>

namespace orvane::logvane {

// Text of OV_DEBUG_LOGVANE_FLUSHDELAY, read now.
std::string FlushDelayKnob();
// IN_OV_TEST, read now. An invalid boolean ends the process.
bool InTestKnob();
// OV_DEBUG_LOGVANE_WAKES, read once per process.
bool DebugWakesKnob();

}  // namespace orvane::logvane
