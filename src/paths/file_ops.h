// The few file operations the state and log-configuration files need, with
// Go-style error texts ("open <path>: <reason>"). Paths are UTF-8. Modes are
// POSIX permission bits; Windows ignores them (a state directory is locked
// down by its access list instead, see state_dir.h). Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::paths {

struct FileInfo {
  bool is_dir = false;
  bool is_regular = false;
};

// Follows symbolic links. A missing path gives an error of kind kNotExist.
[[nodiscard]] base::Result<FileInfo> Stat(const std::string& path);
[[nodiscard]] base::Result<std::string> ReadFile(const std::string& path);
// Creates (with `mode`) or truncates `path` and writes `data`.
[[nodiscard]] base::Error WriteFile(const std::string& path, std::string_view data, uint32_t mode);
[[nodiscard]] base::Error Remove(const std::string& path);
// Creates `dir` and its missing parents, each with `mode`; success when it
// is already a directory.
[[nodiscard]] base::Error MkdirAll(const std::string& dir, uint32_t mode);
// Reads the names in `dir` (an error when it cannot be listed).
[[nodiscard]] base::Error ListDir(const std::string& dir);
// Moves `from` to `to`, replacing `to` in one step.
[[nodiscard]] base::Error Rename(const std::string& from, const std::string& to);

// The parent directory ("." for a bare name) and last element of a path;
// both '/' and, on Windows, '\' separate elements.
std::string Dir(std::string_view path);
std::string Base(std::string_view path);
// a + separator + b (the platform's separator; no separator when a is empty).
std::string Join(std::string_view a, std::string_view b);

// A file open for writing. Closing is explicit so its error is seen; the
// destructor closes silently.
class File {
 public:
  virtual ~File() = default;
  [[nodiscard]] virtual base::Error Write(std::string_view data) = 0;
  // Flushes the contents to the disk.
  [[nodiscard]] virtual base::Error Sync() = 0;
  [[nodiscard]] virtual base::Error Close() = 0;
  virtual const std::string& Name() const = 0;
};

// Creates a new file in `dir` named `prefix` followed by a random number,
// exclusively (never an existing file), with `mode`.
[[nodiscard]] base::Result<std::unique_ptr<File>> CreateTemp(const std::string& dir, std::string_view prefix,
                                                           uint32_t mode);

}  // namespace orvane::paths
