#include "base/win/windows_lean.h"

#include <bcrypt.h>

#include "logvane/proc_id.h"

namespace orvane::logvane {

uint32_t RandomProcID() {
  unsigned char b[4] = {};
  // On failure the bytes stay zero and the ID becomes 7.
  ::BCryptGenRandom(nullptr, b, sizeof b, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  uint32_t v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return ProcIDFromDraw(v);
}

}  // namespace orvane::logvane
