/*
 * Takes the single-instance lock by opening a lock file named after the mutex and holding a
 * non-blocking exclusive flock on it. The returned fileLock owns the descriptor, and closing it on
 * destruction releases the lock. Open failures carry errno; a lock held elsewhere fails at once
 * with kExist instead of waiting.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "win/gui/single_instance.h"

namespace orvane::gui {
namespace {

class fileLock : public instanceLock {
 public:
  explicit fileLock(int fd) : fd_(fd) {}
  ~fileLock() override { ::close(fd_); }

 private:
  int fd_;
};

std::string lockDir() {
  for (const char* var : {"ORVANE_TEST_MUTEX_DIR", "XDG_RUNTIME_DIR"}) {
    if (const char* v = std::getenv(var); v && *v) return v;
  }
  return "/tmp";
}

}  // namespace

base::Result<std::unique_ptr<instanceLock>> takeInstanceLock(std::string_view name) {
  std::string file(name);
  for (char& c : file) {
    // Separators become '_' so the name stays a single file: "Local\\OrvaneUIMutex" becomes
    // "Local_OrvaneUIMutex.lock" in the lock directory.
    if (c == '\\' || c == '/') c = '_';
  }
  std::string path = lockDir() + "/" + file + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::Fail(base::Error::FromOs(base::Sprintf("open %s: %s", path, std::strerror(errno)), errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    return base::Fail(base::Error::FromOs(base::Sprintf("%s: already held", path), err, base::ErrorKind::kExist));
  }
  return std::unique_ptr<instanceLock>(new fileLock(fd));
}

}  // namespace orvane::gui
