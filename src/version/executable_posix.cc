/*
 * Finds the running executable on Linux by reading the /proc/self/exe link into a buffer that
 * doubles until the target fits.
 */
#include "version/executable.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane::version {

base::Result<std::string> ExecutablePath() {
  std::vector<char> buf(4096);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) {
      int e = errno;
      return base::Fail(base::Error::FromOs(std::string("readlink /proc/self/exe: ") + std::strerror(e),
                                            static_cast<uint32_t>(e)));
    }
    // readlink writes no terminator and truncates silently, so a full buffer may be cut short;
    // sizes run from 4096 to 524288 bytes over the eight attempts.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
  return base::Fail(base::Error("executable path too long"));
}

}  // namespace orvane::version
