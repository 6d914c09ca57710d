// Received files: files that other devices sent wait in the daemon until
// they are collected into the user's Downloads folder, under a name that
// overwrites nothing, and then deleted from the daemon. Silent: failures
// are only logged.
//
// File names come from other devices and are hostile input. A name is
// collected only when it is one safe path element (checkReceivedFileName);
// any other name is refused and its file stays waiting in the daemon.
#pragma once

#include <functional>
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

// Copies one waiting file into Downloads under the first free candidate
// name. A failed content request or copy leaves no file behind.
[[nodiscard]] base::Error copyReceivedFile(const receivedFilesDeps& d, std::string_view name);

// The collection loop: lists the waiting files and copies then deletes each
// in order, again until the list is empty; the first failure ends the run
// (logged "fetchFiles: %v" or "deleting file post-copy: %v").
void collectReceivedFiles(const receivedFilesDeps& d);

}  // namespace orvane::ui
