// Received files: files that other devices sent wait in the daemon until
// they are collected into the user's Downloads folder, under a name that
// overwrites nothing, and then deleted from the daemon. Silent: failures
// are only logged.
//
// File names come from other devices and are hostile input. A name that
// another system allows but Windows does not is stored under a safe form of
// itself (safeReceivedFileName); a name that must never be written (a path,
// a control character, invalid UTF-8) is skipped and its file stays waiting
// in the daemon. One file never holds up the others: a failure that belongs
// to one file is logged and the run goes on with the next.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "client/local_client.h"

namespace orvane::ui {

// How many names are tried: the name itself, then " (1)" to " (9)".
inline constexpr int kMaxFreeNameAttempts = 10;

// Success when `name` is one safe path element on every file system the
// program writes to; otherwise an error naming the name and the reason:
//   - empty, ".", "..", or holding "/" or "\" (not a single path element);
//   - not valid UTF-8;
//   - a control character (U+0000-U+001F, U+007F-U+009F);
//   - a character Windows reserves in names: < > : " | ? * (":" also rules
//     out drive letters and alternate data streams);
//   - ending in "." or " " (Windows would drop them and reach another file);
//   - a reserved device name as the part before the first ".", trailing
//     blanks ignored, any letter case: CON PRN AUX NUL CLOCK$ CONIN$ CONOUT$
//     COM0-COM9 LPT0-LPT9 and COM/LPT with a superscript 1, 2 or 3;
//   - longer than the file system takes for one name.
// Other characters, Unicode look-alikes of "/" and "\" included, are kept:
// they are not separators to the wide file APIs the program uses.
[[nodiscard]] base::Error checkReceivedFileName(std::string_view name);

// The name a received file is stored under, before free-name numbering:
// each character Windows reserves (< > : " | ? *) and each bidirectional
// control (U+200E, U+200F, U+202A-U+202E, U+2066-U+2069, which could make
// "invoice\u202Efdp.exe" look like a PDF) becomes "_", trailing dots and
// blanks go, a reserved device name gets a leading "_", and an empty result
// becomes "received file". Fails, naming the reason, for a name that must
// never be written: empty, "." or "..", a "/" or "\", a control character,
// invalid UTF-8, or a safe form longer than the file system takes.
[[nodiscard]] base::Result<std::string> safeReceivedFileName(std::string_view name);

// Attempt 0: the name; attempts 1-9: " (n)" inserted before the extension
// (from the last "." on; none: at the end).
std::string freeNameCandidate(std::string_view name, int attempt);

// Where the collection writes; tests replace the folder lookup.
struct receivedFilesDeps {
  client::LocalClient* lc = nullptr;
  base::Logf logf;
  std::function<base::Result<std::string>()> downloads;  // the folder's path
  base::Context ctx = base::Context::Background();
};

// The Downloads folder, looked up now and checked to be a folder.
[[nodiscard]] base::Result<std::string> receivedFilesFolder(const receivedFilesDeps& d);

// Copies the waiting file `name` into `dir` under the first free candidate
// of its safe name. A failed content request or copy leaves no file behind.
[[nodiscard]] base::Error copyReceivedFileTo(const receivedFilesDeps& d, const std::string& dir, std::string_view name);

// receivedFilesFolder, then copyReceivedFileTo.
[[nodiscard]] base::Error copyReceivedFile(const receivedFilesDeps& d, std::string_view name);

// The collection loop: lists the waiting files and copies then deletes each
// in order, listing again until nothing new is waiting. A failure of the
// listing or of the Downloads folder ends the run; a failure that belongs to
// one file (its name, no free name, its content, its deletion) is logged
// ("fetchFiles: %v" or "deleting file post-copy: %v") and the run goes on.
// A file that failed is not tried again in the same run, so the run ends
// when a listing holds only such files; the daemon keeps them for the next.
void collectReceivedFiles(const receivedFilesDeps& d);

// The application's received-file collection: at most one run at a time.
// Any thread.
class receivedFiles {
 public:
  explicit receivedFiles(receivedFilesDeps deps) : deps_(std::move(deps)) {}

  // Marks a run as started; false when one is already under way (a running
  // collection lists again until nothing new waits, so it picks up files
  // announced meanwhile).
  [[nodiscard]] bool TryBegin();
  // The collection loop; clears the mark when it ends, by whatever path.
  void Collect();
  bool Collecting();

 private:
  const receivedFilesDeps deps_;
  std::mutex mu_;
  bool fetching_ = false;  // under mu_
};

}  // namespace orvane::ui
