// The installer's dealings with the daemon service: installing and removing
// it, and the private control code that makes the daemon remove the tunnel
// driver. Windows only; every operation blocks and needs an administrator.
#pragma once

#ifndef _WIN32
#error "service_install.h is for the Windows build only"
#endif

#include "base/error.h"
#include "base/format.h"

namespace orvane::ui {

// Installs the daemon service "Orvane" for orvaned.exe in the running
// executable's directory: removes the services "Orvane IPN" and "Orvane"
// first (stopping them, waiting up to 15 s each for the SCM to forget them),
// then creates the service (automatic start, description, nine restart
// recovery actions) and starts it. Returns the first error met; a failure
// after creation leaves the service registered. Needs an administrator.
// Blocks: run it on the installer's thread, not the UI thread.
[[nodiscard]] base::Error InstallService();

// Removes "Orvane IPN", then (if that worked) "Orvane", each stopped and
// deleted as InstallService does. A service that does not exist counts as
// removed. Returns the first error met. Needs an administrator; blocks.
[[nodiscard]] base::Error UninstallService();

// Sends the daemon service the private control code 128, which asks it to
// remove the tunnel driver. A stopped service is started (at most twice) and
// the code sent again; while the service is starting or stopping the code is
// retried every 5 seconds, at most 12 times. True when the daemon accepted
// the code; false otherwise, with the reason logged through logf (the caller
// then removes the driver itself). Needs an administrator; blocks.
[[nodiscard]] bool orvanedUninstallWinTun(const base::Logf& logf);

}  // namespace orvane::ui
