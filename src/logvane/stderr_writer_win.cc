/*
 * Writes to the Windows standard-error handle in chunks.
 */
#include "base/win/windows_lean.h"
#include "logvane/stderr_writer.h"

namespace orvane::logvane {

void WriteToStderrHandle(std::string_view bytes) {
  // The handle is fetched on each call, so a redirection made later is followed.
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    // Each chunk is capped at 2^30 bytes so its length fits a DWORD.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    // Stopping on zero bytes written keeps the loop from spinning.
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace orvane::logvane
