// The desktop session's single-instance lock of the tray application. On
// Windows the named mutex (held until the process ends); the Linux build
// stands in with an exclusive lock on a file named after the mutex, in
// $ORVANE_TEST_MUTEX_DIR (else $XDG_RUNTIME_DIR, else /tmp).
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"

namespace orvane::gui {

class instanceLock {
 public:
  virtual ~instanceLock() = default;
};

// Fails when the lock cannot be made or another instance holds it.
[[nodiscard]] base::Result<std::unique_ptr<instanceLock>> takeInstanceLock(std::string_view name);

}  // namespace orvane::gui
