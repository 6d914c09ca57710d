// On Windows the operating system's standard-error handle (SetStdHandle) and
// the C runtime's descriptor 2 behind stderr are separate; both are pointed
// at the file. The runtime gets a duplicate of the file's handle, which
// shares the file's position, so every writer appends at the same place.
#include "base/win/windows_lean.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "base/format.h"
#include "base/win/last_error.h"
#include "logvane/filch/stderr_redirect.h"

namespace orvane::filch {

SavedStderr::~SavedStderr() {
  if (crt_fd_ >= 0) ::_close(crt_fd_);
}

logvane::WriteResult SavedStderr::Write(std::string_view bytes) {
  HANDLE h = reinterpret_cast<HANDLE>(os_handle_);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    return {0, base::Error("write: no standard-error handle", base::ErrorKind::kInvalidArgument)};
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (!::WriteFile(h, bytes.data() + done, chunk, &n, nullptr)) {
      return {done, base::win::LastError()};
    }
    done += n;
  }
  return {done, {}};
}

base::Result<std::shared_ptr<SavedStderr>> SaveStderr() {
  std::shared_ptr<SavedStderr> s(new SavedStderr());
  s->os_handle_ = reinterpret_cast<intptr_t>(::GetStdHandle(STD_ERROR_HANDLE));
  // A program without a console may have no descriptor 2; then there is
  // nothing to give back on close.
  s->crt_fd_ = ::_dup(2);
  return s;
}

base::Error Dup2Stderr(const File* file) {
  HANDLE h = file != nullptr ? reinterpret_cast<HANDLE>(file->native()) : INVALID_HANDLE_VALUE;
  if (!::SetStdHandle(STD_ERROR_HANDLE, h)) {
    DWORD code = ::GetLastError();
    base::Error cause = code != 0 ? base::win::ErrnoError(code)
                                  : base::Error("invalid argument", base::ErrorKind::kInvalidArgument);
    return base::Errorf("dup2Stderr: %w", cause);
  }
  if (file == nullptr) return {};
  std::fflush(stderr);
  HANDLE dup = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &dup, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return base::Errorf("dup2Stderr: %w", base::win::LastError());
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(dup), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(dup);
    return base::Errorf("dup2Stderr: %w", base::Error("_open_osfhandle failed", base::ErrorKind::kInvalidArgument));
  }
  int rc = ::_dup2(fd, 2);
  ::_close(fd);
  if (rc != 0) {
    return base::Errorf("dup2Stderr: %w", base::Error("_dup2 failed", base::ErrorKind::kInvalidArgument));
  }
  // The runtime may have moved the OS slot to its own duplicate; the slot
  // must name the file's handle itself.
  ::SetStdHandle(STD_ERROR_HANDLE, h);
  return {};
}

void RestoreStderrStream(const SavedStderr& saved) {
  std::fflush(stderr);
  HANDLE os = ::GetStdHandle(STD_ERROR_HANDLE);
  if (saved.crt_fd_ >= 0) ::_dup2(saved.crt_fd_, 2);
  // Only the runtime's stream goes back; the OS slot stays as it was.
  ::SetStdHandle(STD_ERROR_HANDLE, os);
}

}  // namespace orvane::filch
