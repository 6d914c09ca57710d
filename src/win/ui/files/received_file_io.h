// The file-system side of collecting received files: the user's Downloads
// folder and new files in it. Windows: the Downloads known folder and wide
// paths with the "\\?\" prefix, so names reach the file system literally
// (no trailing-dot stripping, no device names, no MAX_PATH limit). Linux:
// $XDG_DOWNLOAD_DIR, else $HOME/Downloads; files are opened relative to the
// folder without following links. Any thread.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::ui {

// The current user's Downloads folder, looked up now (never created).
[[nodiscard]] base::Result<std::string> downloadsFolder();

// Fails with the stat error, or "downloads is not a directory".
[[nodiscard]] base::Error checkDownloadsFolder(const std::string& dir);

// Whether a single name is longer than the file system takes (255 UTF-16
// units on Windows, 255 bytes on Linux).
bool nameTooLongForFileSystem(std::string_view name);

class newFile {
 public:
  virtual ~newFile() = default;  // closes without removing
  [[nodiscard]] virtual base::Error Write(std::span<const char> bytes) = 0;
  [[nodiscard]] virtual base::Error Close() = 0;
  // Closes (if open) and deletes the file.
  [[nodiscard]] virtual base::Error Remove() = 0;
};

// Creates dir/name exclusively: fails when anything exists under that name.
// New files are readable and writable by their owner only (Linux 0600).
[[nodiscard]] base::Result<std::unique_ptr<newFile>> createNewFile(const std::string& dir, std::string_view name);

}  // namespace orvane::ui
