/*
 * Reads the uploader's environment knobs; only the wakes knob is registered once and cached in a
 * static.
 */
#include "logvane/knobs.h"

#include "envknob/envknob.h"

namespace orvane::logvane {

std::string FlushDelayKnob() { return envknob::String("OV_DEBUG_LOGVANE_FLUSHDELAY"); }
bool InTestKnob() { return envknob::Bool("IN_OV_TEST"); }
bool DebugWakesKnob() {
  static const std::function<bool()> knob = envknob::RegisterBool("OV_DEBUG_LOGVANE_WAKES");
  return knob();
}

}  // namespace orvane::logvane
