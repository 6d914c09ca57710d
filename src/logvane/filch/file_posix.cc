/*
 * Implements the buffer file for POSIX over a raw descriptor: each call works on the descriptor's
 * single file position, retries calls cut short by a signal, and turns failures into errors
 * carrying the operation, the path and the errno text and code. A closed file holds -1, and every
 * I/O call then returns a kClosed error instead of touching the descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "logvane/filch/file.h"

namespace orvane::filch {
namespace {

// The message reads like "write <path>: <strerror text>", and the errno value is kept as the
// error's OS code.
base::Error PathError(std::string_view op, const std::string& name, int err) {
  return base::Error::FromOs(base::Sprintf("%s %s: %s", op, name, std::string_view(std::strerror(err))),
                             static_cast<uint32_t>(err));
}

base::Error ClosedError(std::string_view op, const std::string& name) {
  return base::Error(base::Sprintf("%s %s: file already closed", op, name), base::ErrorKind::kClosed);
}

}  // namespace

base::Result<std::unique_ptr<File>> File::Open(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of programs this process executes; the 0600 mode applies
  // only when the file is created.
  int fd;
  do {
    // A link planted at the buffer's name must not send the log (and the
    // truncations the buffer does) into another file.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return base::Fail(PathError("open", path, errno));
  return std::unique_ptr<File>(new File(fd, path));
}

File::~File() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
}

base::Result<size_t> File::Read(std::span<char> buf) {
  if (native_ < 0) return base::Fail(ClosedError("read", name_));
  while (true) {
    ssize_t n = ::read(static_cast<int>(native_), buf.data(), buf.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return base::Fail(PathError("read", name_, errno));
  }
}

base::Result<size_t> File::Write(std::string_view data) {
  if (native_ < 0) return base::Fail(ClosedError("write", name_));
  size_t done = 0;
  // write may store fewer bytes than asked, so the loop goes on from where it stopped until all
  // are written or a real error occurs.
  while (done < data.size()) {
    ssize_t n = ::write(static_cast<int>(native_), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(PathError("write", name_, errno));
    done += static_cast<size_t>(n);
  }
  return done;
}

base::Error File::SeekStart(int64_t offset) {
  if (native_ < 0) return ClosedError("seek", name_);
  if (::lseek(static_cast<int>(native_), offset, SEEK_SET) < 0) return PathError("seek", name_, errno);
  return {};
}

base::Error File::Truncate(int64_t size) {
  if (native_ < 0) return ClosedError("truncate", name_);
  int rc;
  do {
    rc = ::ftruncate(static_cast<int>(native_), size);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return PathError("truncate", name_, errno);
  return {};
}

base::Result<int64_t> File::Size() {
  if (native_ < 0) return base::Fail(ClosedError("stat", name_));
  struct stat st;
  if (::fstat(static_cast<int>(native_), &st) < 0) return base::Fail(PathError("stat", name_, errno));
  return static_cast<int64_t>(st.st_size);
}

base::Result<int64_t> File::ModTime() {
  if (native_ < 0) return base::Fail(ClosedError("stat", name_));
  struct stat st;
  if (::fstat(static_cast<int>(native_), &st) < 0) return base::Fail(PathError("stat", name_, errno));
  // Nanoseconds since the epoch, so files written within one second still order; for example 5 s
  // and 300 ns gives 5000000300.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

base::Error File::SetModTime(std::optional<int64_t> unixSeconds) {
  if (native_ < 0) return ClosedError("utimes", name_);
  struct timespec times[2];
  // UTIME_OMIT leaves the access time alone; only the modification time in the second slot
  // changes, set to whole seconds or, with UTIME_NOW, to now.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  if (unixSeconds) {
    times[1].tv_sec = static_cast<time_t>(*unixSeconds);
    times[1].tv_nsec = 0;
  } else {
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_NOW;
  }
  if (::futimens(static_cast<int>(native_), times) < 0) return PathError("utimes", name_, errno);
  return {};
}

base::Error File::Close() {
  if (native_ < 0) return ClosedError("close", name_);
  int fd = static_cast<int>(native_);
  // Marked closed first, so a later call, even after a failed close, never reaches this descriptor
  // number again; an interrupted close counts as success.
  native_ = -1;
  if (::close(fd) < 0 && errno != EINTR) return PathError("close", name_, errno);
  return {};
}

}  // namespace orvane::filch
