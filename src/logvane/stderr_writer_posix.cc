/*
 * Loops because write may accept fewer bytes than asked.
 */
#include <cerrno>
#include <unistd.h>

#include "logvane/stderr_writer.h"

namespace orvane::logvane {

void WriteToStderrHandle(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    // EINTR is retried; other errors or a zero-byte write end the call silently.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace orvane::logvane
