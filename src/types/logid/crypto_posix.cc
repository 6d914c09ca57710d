/*
 * Fills a buffer from getrandom. It loops because one call may return fewer bytes than asked, and
 * it retries when a signal interrupts the call.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "types/logid/crypto.h"

namespace orvane::logid::internal {

base::Error FillRandom(std::span<uint8_t> out) {
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Error::FromOs(base::Sprintf("getrandom: %s", std::strerror(errno)), errno);
    got += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace orvane::logid::internal
