/*
 * POSIX versions of the read, write, rename and temporary-file helpers, working on raw file
 * descriptors. ErrnoError turns an errno into an OS error with a kind and a "op path: strerror"
 * text. WriteAll and PosixFile carry every write, so WriteFile and CreateTemp share the same
 * partial-write and close handling.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/format.h"
#include "paths/file_ops.h"

namespace orvane::paths {
namespace {

base::Error ErrnoError(std::string_view op, std::string_view path, int e) {
  base::ErrorKind kind = base::ErrorKind::kNone;
  if (e == ENOENT) kind = base::ErrorKind::kNotExist;
  if (e == EACCES || e == EPERM) kind = base::ErrorKind::kPermission;
  if (e == EEXIST) kind = base::ErrorKind::kExist;
  return base::Error::FromOs(base::Sprintf("%s %s: %s", op, path, std::strerror(e)), static_cast<uint32_t>(e), kind);
}

base::Error WriteAll(int fd, std::string_view data, const std::string& name) {
  // write may take fewer bytes than asked or be interrupted, so EINTR is retried and the view
  // advances past what was written until nothing is left.
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoError("write", name, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  base::Error Write(std::string_view data) override { return WriteAll(fd_, data, name_); }
  base::Error Sync() override {
    if (::fsync(fd_) != 0) return ErrnoError("sync", name_, errno);
    return {};
  }
  base::Error Close() override {
    // fd_ is cleared before closing, so the destructor does not close it again and a second Close
    // returns success.
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return ErrnoError("close", name_, errno);
    return {};
  }
  const std::string& Name() const override { return name_; }

 private:
  int fd_;
  std::string name_;
};

}  // namespace

base::Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Fail(ErrnoError("open", path, errno));
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may overwrite it.
      int e = errno;
      ::close(fd);
      return base::Fail(ErrnoError("read", path, e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

base::Error WriteFile(const std::string& path, std::string_view data, uint32_t mode) {
  // mode only applies when the file is created, and the umask still masks it; an existing file
  // keeps its bits.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return ErrnoError("open", path, errno);
  PosixFile f(fd, path);
  if (base::Error err = f.Write(data)) return err;
  // Close's result is returned so that a failure after writing is still seen.
  return f.Close();
}

base::Error Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int e = errno;
    return base::Error::FromOs(base::Sprintf("rename %s %s: %s", from, to, std::strerror(e)), static_cast<uint32_t>(e));
  }
  return {};
}

base::Result<std::unique_ptr<File>> CreateTemp(const std::string& dir, std::string_view prefix, uint32_t mode) {
  for (int attempt = 0;; ++attempt) {
    uint32_t r = 0;
    // If getrandom fails, the pid times 2654435761, wrapped modulo 2^32, plus the attempt number
    // still changes the name on each retry.
    if (::getrandom(&r, sizeof r, 0) != sizeof r) r = static_cast<uint32_t>(::getpid()) * 2654435761u + attempt;
    std::string name = Join(dir, base::Sprintf("%s%d", prefix, r));
    // O_EXCL makes open fail with EEXIST rather than reuse a file; only that error is retried, up
    // to attempt 10000.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, name));
    if (errno != EEXIST || attempt >= 10000) return base::Fail(ErrnoError("open", name, errno));
  }
}

}  // namespace orvane::paths
