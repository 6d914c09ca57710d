/*
 * Implements received-file I/O on POSIX. The Downloads folder comes from the environment. Each new
 * file is created with openat relative to a directory descriptor, which the file object keeps so
 * that Remove unlinks the entry relative to that same descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "win/ui/files/received_file_io.h"

namespace orvane::ui {
namespace {

base::Error osError(std::string_view op, std::string_view path, int err) {
  return base::Error::FromOs(base::Sprintf("%s %s: %s", op, path, std::strerror(err)), static_cast<uint32_t>(err));
}

class posixNewFile : public newFile {
 public:
  posixNewFile(int dirfd, std::string name, std::string path, int fd)
      : dirfd_(dirfd), name_(std::move(name)), path_(std::move(path)), fd_(fd) {}
  // Destruction closes the file but leaves it on disk; the directory descriptor is closed only
  // here.
  ~posixNewFile() override {
    (void)Close();
    ::close(dirfd_);
  }
  // Loops over short writes and retries on EINTR. For example, a 10-byte write that reports 4
  // continues with the remaining 6.
  base::Error Write(std::span<const char> bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return osError("write", path_, errno);
      }
      bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return {};
  }
  // fd_ is set to -1 before the result is reported, so later calls from Remove or the destructor
  // do nothing.
  base::Error Close() override {
    if (fd_ < 0) return {};
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? base::Error() : osError("close", path_, errno);
  }
  base::Error Remove() override {
    (void)Close();
    if (::unlinkat(dirfd_, name_.c_str(), 0) != 0) return osError("remove", path_, errno);
    return {};
  }

 private:
  int dirfd_;
  std::string name_;
  std::string path_;
  int fd_;
};

}  // namespace

base::Result<std::string> downloadsFolder() {
  // XDG_DOWNLOAD_DIR is used when set and non-empty. Otherwise the folder is $HOME/Downloads, and
  // the call fails when HOME is unset or empty.
  if (const char* xdg = std::getenv("XDG_DOWNLOAD_DIR"); xdg && *xdg) return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (!home || !*home) return base::Fail(base::Error("downloads folder: $HOME is not set"));
  return std::string(home) + "/Downloads";
}

base::Error checkDownloadsFolder(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return osError("stat", dir, errno);
  if (!S_ISDIR(st.st_mode)) return base::Error("downloads is not a directory");
  return {};
}

// Counts bytes of the UTF-8 name.
bool nameTooLongForFileSystem(std::string_view name) { return name.size() > 255; }

base::Result<std::unique_ptr<newFile>> createNewFile(const std::string& dir, std::string_view name) {
  std::string path = dir + "/" + std::string(name);
  int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return base::Fail(osError("open", dir, errno));
  std::string n(name);
  // O_EXCL makes an existing name fail, and O_NOFOLLOW refuses a symbolic link as the last
  // component. The 0600 mode is further narrowed by the umask.
  int fd = ::openat(dirfd, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // errno is saved before close can overwrite it.
    int err = errno;
    ::close(dirfd);
    return base::Fail(osError("open", path, err));
  }
  return std::unique_ptr<newFile>(new posixNewFile(dirfd, std::move(n), std::move(path), fd));
}

}  // namespace orvane::ui
