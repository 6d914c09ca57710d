// Pointing the process's standard-error stream at a buffer file.
#pragma once

#include <memory>

#include "base/error.h"
#include "logvane/filch/file.h"
#include "logvane/io.h"

namespace orvane::filch {

// The standard-error stream the process had before redirection. Writing to
// it reaches the original destination (console, pipe) even while standard
// error points at a buffer file. Thread-safe.
class SavedStderr : public logvane::Writer {
 public:
  ~SavedStderr() override;
  logvane::WriteResult Write(std::string_view bytes) override;

 private:
  friend base::Result<std::shared_ptr<SavedStderr>> SaveStderr();
  friend void RestoreStderrStream(const SavedStderr& saved);
  SavedStderr() = default;
  intptr_t os_handle_ = -1;  // the original OS handle (not owned on Windows)
  int crt_fd_ = -1;          // an owned duplicate of the original stream
};

// Captures the current standard-error stream.
[[nodiscard]] base::Result<std::shared_ptr<SavedStderr>> SaveStderr();

// Points the operating system's standard-error handle and the program's own
// error stream (the C runtime's stderr) at `file`, or at no file when it is
// null. Errors are wrapped as "dup2Stderr: %w".
[[nodiscard]] base::Error Dup2Stderr(const File* file);

// Makes `saved` the program's error stream again. The operating system's
// standard-error handle is left as it is.
void RestoreStderrStream(const SavedStderr& saved);

}  // namespace orvane::filch
