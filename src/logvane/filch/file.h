// A read/write file with one explicit position, as the buffer files need:
// created when missing (owner-only on POSIX), never truncated on open, never
// in append mode. Not thread-safe; Filch serialises all use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::filch {

class File {
 public:
  // Opens or creates `path` for reading and writing at position 0. A path
  // that is a symbolic link (POSIX) or a reparse point (Windows) is refused,
  // and what it points to is left untouched.
  [[nodiscard]] static base::Result<std::unique_ptr<File>> Open(const std::string& path);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to buf.size() bytes at the position; 0 at end of file.
  [[nodiscard]] base::Result<size_t> Read(std::span<char> buf);
  // Writes all bytes at the position; returns how many were written (all of
  // them unless the error is set).
  [[nodiscard]] base::Result<size_t> Write(std::string_view data);
  // Moves the position to `offset` from the start.
  [[nodiscard]] base::Error SeekStart(int64_t offset = 0);
  // Sets the length; the position is unchanged.
  [[nodiscard]] base::Error Truncate(int64_t size);
  [[nodiscard]] base::Result<int64_t> Size();
  // Last modification time as a number that only orders times (higher is
  // later) on this platform.
  [[nodiscard]] base::Result<int64_t> ModTime();
  // Sets the modification time to `unixSeconds`, or to now when it is
  // empty; the buffer marks the roles of its two files this way.
  [[nodiscard]] base::Error SetModTime(std::optional<int64_t> unixSeconds);
  // Closes the file; later calls fail with kind kClosed.
  [[nodiscard]] base::Error Close();

  // The OS handle (HANDLE on Windows, a descriptor elsewhere), for
  // redirecting standard error; invalid after Close.
  intptr_t native() const { return native_; }
  const std::string& name() const { return name_; }

 private:
  File(intptr_t native, std::string name) : native_(native), name_(std::move(name)) {}
  intptr_t native_;
  std::string name_;
};

}  // namespace orvane::filch
