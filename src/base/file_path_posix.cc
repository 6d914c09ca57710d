/*
 * Opens the file by turning the fopen mode into open() flags, opening the descriptor with
 * create_perm, and then wrapping it with fdopen.
 */
#include "base/file_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvane::base {

std::FILE* OpenFile(std::string_view path, std::string_view mode, unsigned create_perm) {
  if (mode.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  // A '+' anywhere in the mode makes the file read-write; for example, "r+b" gives O_RDWR.
  const bool update = mode.find('+') != std::string_view::npos;
  int flags = O_CLOEXEC;
  switch (mode.front()) {
    case 'r': flags |= update ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  // The 'x' letter makes open fail if the file already exists.
  if (mode.find('x') != std::string_view::npos) flags |= O_EXCL;
  const int fd = ::open(std::string(path).c_str(), flags, static_cast<mode_t>(create_perm));
  if (fd < 0) return nullptr;
  // fdopen knows the mode letters but not "x"; the descriptor already did that.
  std::string fd_mode;
  for (char c : mode) {
    if (c != 'x') fd_mode.push_back(c);
  }
  std::FILE* f = ::fdopen(fd, fd_mode.c_str());
  if (!f) {
    // close may overwrite errno, so fdopen's error is saved and restored for the caller.
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

}  // namespace orvane::base
