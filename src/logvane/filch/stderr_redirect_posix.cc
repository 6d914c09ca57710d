// On POSIX the standard-error handle and the C runtime's stream are both
// descriptor 2, so one dup2 redirects both.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/format.h"
#include "logvane/filch/stderr_redirect.h"

namespace orvane::filch {

// Keeps a close-on-exec duplicate of descriptor 2 so the original stream outlives redirection.
// SaveStderr must run before Dup2Stderr, and RestoreStderrStream later copies that duplicate back
// onto descriptor 2. The destructor closes only the duplicate.
SavedStderr::~SavedStderr() {
  if (crt_fd_ >= 0) ::close(crt_fd_);
}

logvane::WriteResult SavedStderr::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(crt_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      return {done, base::Error::FromOs(base::Sprintf("write: %s", std::string_view(std::strerror(err))),
                                        static_cast<uint32_t>(err))};
    }
    done += static_cast<size_t>(n);
  }
  return {done, {}};
}

base::Result<std::shared_ptr<SavedStderr>> SaveStderr() {
  // Takes the lowest free descriptor of at least 3, with close-on-exec set, so the copy never
  // lands on 0 to 2 and child processes do not inherit it.
  int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    int err = errno;
    return base::Fail(base::Error::FromOs(base::Sprintf("dup: %s", std::string_view(std::strerror(err))),
                                          static_cast<uint32_t>(err)));
  }
  std::shared_ptr<SavedStderr> s(new SavedStderr());
  s->crt_fd_ = fd;
  s->os_handle_ = fd;
  return s;
}

base::Error Dup2Stderr(const File* file) {
  // Flushes first so text buffered for the old destination is not written into the file.
  std::fflush(stderr);
  int rc;
  // A null file or a negative descriptor is reported as EBADF, through the same error path as a
  // failed dup2.
  if (file == nullptr || file->native() < 0) {
    errno = EBADF;
    rc = -1;
  } else {
    do {
      rc = ::dup2(static_cast<int>(file->native()), STDERR_FILENO);
    } while (rc < 0 && errno == EINTR);
  }
  if (rc < 0) {
    int err = errno;
    base::Error cause = err != 0 ? base::Error::FromOs(std::strerror(err), static_cast<uint32_t>(err))
                                 : base::Error("invalid argument", base::ErrorKind::kInvalidArgument);
    return base::Errorf("dup2Stderr: %w", cause);
  }
  return {};
}

void RestoreStderrStream(const SavedStderr& saved) {
  std::fflush(stderr);
  if (saved.crt_fd_ >= 0) ::dup2(saved.crt_fd_, STDERR_FILENO);
}

}  // namespace orvane::filch
