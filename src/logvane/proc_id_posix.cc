/*
 * Draws the process ID from getrandom, retrying after signal interruptions and short reads.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "logvane/proc_id.h"

namespace orvane::logvane {

uint32_t RandomProcID() {
  unsigned char b[4] = {};
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // leaves zeros: the ID becomes 7
    got += static_cast<size_t>(n);
  }
  // Assembling the bytes by hand gives the same value on any host byte order.
  uint32_t v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return ProcIDFromDraw(v);
}

}  // namespace orvane::logvane
