#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "paths/state_dir.h"

namespace orvane::paths::internal {

// There are no access lists to replace here; owner-only permission bits give
// the same protection.
base::Error LockDownStateDir(const std::string& dir) {
  if (::chmod(dir.c_str(), 0700) != 0) {
    int e = errno;
    return base::Error::FromOs(base::Sprintf("chmod %s: %s", dir, std::strerror(e)), static_cast<uint32_t>(e));
  }
  return {};
}

}  // namespace orvane::paths::internal
