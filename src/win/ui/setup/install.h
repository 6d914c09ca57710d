// The installer's verbs /install and /uninstall and their steps. Each verb
// runs its steps in a fixed order on the main thread of a short-lived,
// elevated process, logs each step through logf, and goes on when a step
// fails (only an unreadable machine PATH ends the process, with status 1).
// Windows only.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/format.h"
#include "win/ui/setup/path_edit.h"

namespace orvane::ui {

// /install: installs and starts the daemon service, adds the product's
// entry to the machine PATH, starts the tray program for the signed-in user.
void doInstall(const base::Logf& logf);

// /uninstall: removes the service, closes running tray programs, deletes
// orvane-ipn.exe and orvaned.exe beside the running program, removes the
// PATH entry, removes the tunnel driver.
void doUninstall(const base::Logf& logf);

// Adds the product's entry to, or removes it from, the machine PATH
// (HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment",
// value "Path", written back as REG_EXPAND_SZ) and tells running programs
// that the environment changed. A PATH that needs no change is left alone
// and nothing is broadcast. Errors: "failed to update registry: <cause>", or
// the broadcast's Windows error. When the key cannot be opened for writing
// or "Path" cannot be read, logs the error to the standard logger and ends
// the process with status 1.
[[nodiscard]] base::Error updatePath(pathEdit edit, const base::Logf& logf);

// Starts orvane-ipn.exe from the running program's folder, with no
// arguments, as a child of the desktop shell (so as the signed-in user, with
// that user's environment). Does not wait for it. Without a desktop shell it
// logs "Failed to find desktop: ..." and "Skipping GUI restart".
void runGUIAsLoggedInUser(const base::Logf& logf);

// Terminates every running orvane-ipn.exe except the calling process (the
// verb itself runs as orvane-ipn.exe), then checks up to 6 times, a second
// apart, that they are gone. Errors: "error enumerating processes: <cause>",
// "failed to stop processes", or an impersonation/privilege error. Runs on a
// thread of its own, so the caller's thread keeps its security context.
[[nodiscard]] base::Error killAllOrvaneGUIProcesses(const base::Logf& logf);

// Deletes orvane-ipn.exe, then orvaned.exe, in the running program's
// folder; each failure is logged as "deleteExecutable: ..." and the second
// file is tried whatever happened to the first.
void deleteOrvaneExecutables(const base::Logf& logf);

// Deletes the file; a missing file is success. Other failures are retried
// every 100 ms for 2 s, then reported as "removing <path> failed: <cause>".
[[nodiscard]] base::Error deleteExecutable(std::string_view path);

}  // namespace orvane::ui
