#include "base/win/windows_lean.h"

// RtlGenRandom: advapi32 is loaded in every program; BCrypt would load its
// provider DLL at start for four bytes.
#include <ntsecapi.h>

#include "logvane/proc_id.h"

namespace orvane::logvane {

uint32_t RandomProcID() {
  unsigned char b[4] = {};
  // On failure the bytes stay zero and the ID becomes 7.
  (void)RtlGenRandom(b, sizeof b);
  uint32_t v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return ProcIDFromDraw(v);
}

}  // namespace orvane::logvane
