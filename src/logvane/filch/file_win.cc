/*
 * Implements the buffer file for Windows over a HANDLE stored as an integer, with -1 marking a
 * closed file. Open creates or opens the file with read, write and delete sharing, then refuses
 * reparse points and directories. Each read or write call moves at most 2^30 bytes to fit the
 * DWORD counts, and writes loop over such pieces. Modification times use FILETIME ticks directly
 * for ordering.
 */
#include "base/win/windows_lean.h"

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "logvane/filch/file.h"

namespace orvane::filch {
namespace {

HANDLE H(intptr_t native) { return reinterpret_cast<HANDLE>(native); }
constexpr intptr_t kInvalid = -1;  // INVALID_HANDLE_VALUE

// Wraps the system error so callers can still examine the cause, with a message like "read <path>:
// <cause>".
base::Error PathError(std::string_view op, const std::string& name, DWORD code) {
  base::Error cause = base::win::ErrnoError(code);
  return base::Error::Wrap(base::Sprintf("%s %s: %v", op, name, cause), cause);
}

base::Error ClosedError(std::string_view op, const std::string& name) {
  return base::Error(base::Sprintf("%s %s: file already closed", op, name), base::ErrorKind::kClosed);
}

}  // namespace

base::Result<std::unique_ptr<File>> File::Open(const std::string& path) {
  std::wstring wpath = base::Utf8ToWide(path);
  // The reparse point itself is opened, not what it points to, so that a
  // link or junction planted at the buffer's name is seen and refused
  // instead of sending the log (and the buffer's truncations) elsewhere.
  HANDLE h = ::CreateFileW(wpath.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return base::Fail(PathError("open", path, ::GetLastError()));
  // The File owns the handle from here on, so the failure returns below close it through the
  // destructor.
  auto file = std::unique_ptr<File>(new File(reinterpret_cast<intptr_t>(h), path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return base::Fail(PathError("open", path, ::GetLastError()));
  // FILE_FLAG_OPEN_REPARSE_POINT opened the link itself, so its own attributes show it;
  // directories are refused the same way.
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    return base::Fail(base::Error(base::Sprintf("open %s: is a reparse point", path)));
  }
  return file;
}

File::~File() {
  if (native_ != kInvalid) ::CloseHandle(H(native_));
}

base::Result<size_t> File::Read(std::span<char> buf) {
  if (native_ == kInvalid) return base::Fail(ClosedError("read", name_));
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(buf.size(), 1u << 30));
  if (!::ReadFile(H(native_), buf.data(), want, &got, nullptr)) {
    DWORD code = ::GetLastError();
    // End of file and a closed pipe both come back as a zero-byte read, as end of file does on
    // POSIX.
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return size_t{0};
    return base::Fail(PathError("read", name_, code));
  }
  return static_cast<size_t>(got);
}

base::Result<size_t> File::Write(std::string_view data) {
  if (native_ == kInvalid) return base::Fail(ClosedError("write", name_));
  size_t done = 0;
  while (done < data.size()) {
    // Each WriteFile takes at most 2^30 bytes; the loop goes on from the count actually written.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(H(native_), data.data() + done, chunk, &n, nullptr)) {
      return base::Fail(PathError("write", name_, ::GetLastError()));
    }
    done += n;
  }
  return done;
}

base::Error File::SeekStart(int64_t offset) {
  if (native_ == kInvalid) return ClosedError("seek", name_);
  LARGE_INTEGER li;
  li.QuadPart = offset;
  if (!::SetFilePointerEx(H(native_), li, nullptr, FILE_BEGIN)) {
    return PathError("seek", name_, ::GetLastError());
  }
  return {};
}

base::Error File::Truncate(int64_t size) {
  if (native_ == kInvalid) return ClosedError("truncate", name_);
  FILE_END_OF_FILE_INFO info;
  info.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(H(native_), FileEndOfFileInfo, &info, sizeof info)) {
    return PathError("truncate", name_, ::GetLastError());
  }
  return {};
}

base::Result<int64_t> File::Size() {
  if (native_ == kInvalid) return base::Fail(ClosedError("stat", name_));
  LARGE_INTEGER li;
  if (!::GetFileSizeEx(H(native_), &li)) return base::Fail(PathError("stat", name_, ::GetLastError()));
  return static_cast<int64_t>(li.QuadPart);
}

base::Result<int64_t> File::ModTime() {
  if (native_ == kInvalid) return base::Fail(ClosedError("stat", name_));
  FILETIME ft;
  if (!::GetFileTime(H(native_), nullptr, nullptr, &ft)) {
    return base::Fail(PathError("stat", name_, ::GetLastError()));
  }
  // FILETIME counts 100-ns ticks since 1601, which orders times as ModTime requires without
  // converting to Unix time.
  return static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
}

base::Error File::SetModTime(std::optional<int64_t> unixSeconds) {
  if (native_ == kInvalid) return ClosedError("utimes", name_);
  FILETIME ft;
  if (unixSeconds) {
    // 100-ns intervals since 1601-01-01.
    uint64_t t = static_cast<uint64_t>(*unixSeconds + 11644473600LL) * 10000000ULL;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  } else {
    ::GetSystemTimeAsFileTime(&ft);
  }
  // Null pointers leave the creation and access times unchanged; only the last-write time is set.
  if (!::SetFileTime(H(native_), nullptr, nullptr, &ft)) return PathError("utimes", name_, ::GetLastError());
  return {};
}

base::Error File::Close() {
  if (native_ == kInvalid) return ClosedError("close", name_);
  HANDLE h = H(native_);
  // Marked closed before CloseHandle, so even after a failed close later calls return kClosed
  // instead of using the handle again.
  native_ = kInvalid;
  if (!::CloseHandle(h)) return PathError("close", name_, ::GetLastError());
  return {};
}

}  // namespace orvane::filch
