// Filch: the uploader's durable queue. Two ordinary files hold encoded
// entries, one per line: `cur` collects new entries while `alt` is drained by
// the reader; the roles swap when `alt` runs dry. Optionally the process's
// standard-error stream points at `cur`, so text printed there outside the
// logger (a crash report) is queued too. Entries survive a crash and are sent
// by the next run: lines read from `alt` stay there until the uploader
// commits them, and delivered lines are blanked, so a restart sends exactly
// what was not yet delivered.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "logvane/filch/file.h"
#include "logvane/filch/line_reader.h"
#include "logvane/filch/stderr_redirect.h"
#include "logvane/io.h"

namespace orvane::filch {

inline constexpr int64_t kDefaultMaxFileSize = 52428800;  // 50 MiB
// Writes between two size tests of `cur`.
inline constexpr int kWritesPerSizeTest = 100;
// Modification time given to the file being drained (2000-01-01): older than
// the collecting file's, so a restart tells the roles apart even when both
// were written within one tick of the file system's clock.
inline constexpr int64_t kDrainedModTime = 946684800;

struct Options {
  // Point the process's standard-error stream at the collecting file.
  bool ReplaceStderr = false;
  // Size at which `cur` is folded into `alt`; zero or less: the default.
  int64_t MaxFileSize = 0;
};

class Filch final : public logvane::Buffer {
 public:
  // Opens (creating when missing) path + ".log1.txt" and path + ".log2.txt"
  // and chooses their roles. When both hold data, the one that was being
  // drained (the older, or the one whose delivered start is blanked) is read
  // first and new entries are appended to the other. Errors are wrapped as
  // "filch: %s"; nothing stays open then.
  [[nodiscard]] static base::Result<std::unique_ptr<Filch>> New(std::string_view path, Options options = {});
  ~Filch() override;

  // Appends one entry, adding a newline when it has none. On the 101st,
  // 201st ... write the size of `cur` is tested first; at the limit its
  // content replaces `alt` (unread lines there are given up).
  logvane::WriteResult Write(std::string_view bytes) override;
  // The next stored line (with its newline, except a last line cut short by
  // a crash), or none without blocking. The line is valid until the next
  // call. Once `alt` is read to its end, it is emptied and the roles swap
  // only after the lines read from it are committed; until then: none.
  logvane::ReadLineResult TryReadLine() override;
  // The lines read so far are delivered: empties `alt` when it was read to
  // its end, otherwise overwrites the delivered lines with newlines.
  [[nodiscard]] base::Error Commit() override;
  // Gives the program's error stream back (when redirected) and closes both
  // files; returns the first close error.
  [[nodiscard]] base::Error Close();

  // The standard-error stream from before the redirection; null without it.
  std::shared_ptr<SavedStderr> OrigStderr() const;
  // Bytes found in the two files when opened.
  int64_t recovered() const { return recovered_; }

 private:
  Filch() = default;
  // One step of the reader; at the end of `alt` it empties `alt` and drops
  // the reader.
  logvane::ReadLineResult scan();
  // Starts reading `alt` at its start (its position must be there).
  void startReader();
  // Cuts `alt` to nothing and drops the reader; returns the reader's error,
  // else the first error of cutting and positioning.
  base::Error finishAlt();
  // Blanks alt's delivered but uncommitted bytes.
  base::Error blankDelivered();
  // Best effort: a failure only weakens the role choice of the next open.
  void markRoles();

  std::shared_ptr<SavedStderr> origStderr_;
  mutable std::mutex mu_;
  std::unique_ptr<File> cur_;
  std::unique_ptr<File> alt_;
  std::optional<LineReader> altscan_;
  int64_t delivered_ = 0;  // alt offset past the last line handed out
  int64_t committed_ = 0;  // alt offset up to which lines are delivered
  bool altDry_ = false;    // alt is read to its end; waiting for a commit
  int64_t recovered_ = 0;
  int64_t maxFileSize_ = kDefaultMaxFileSize;
  int writeCounter_ = 0;
  std::string lineCopy_;  // a write that needs its newline added
};

// Copies all of `src` over the start of `dst`, cuts `dst` to the copied
// length, empties `src` and leaves both positions at the start. Returns the
// first error of positioning, copying, cutting and the clean-up.
[[nodiscard]] base::Error moveContents(File& dst, File& src);

}  // namespace orvane::filch
