// The tray program's dealings with the Service Control Manager: the daemon
// service's state, the start request, installing and removing the service,
// and the private control code that makes the daemon remove the tunnel
// driver.
//
// Every operation opens its own handles and closes them before it returns;
// nothing is shared between calls, so any thread may call any function.
//
// The Linux build has a scripted stand-in for the state query and the start
// request only (for the headless tray application); the installer operations
// exist only in the Windows build.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/format.h"

#ifdef _WIN32
// <windows.h> maps StartService to StartServiceW; it is included here first
// and the macro dropped so that every includer sees the same name.
#include "base/win/windows_lean.h"
#undef StartService
#endif

namespace orvane::ui {

// The daemon service's state as text: one of the values below, or
// "UnknownState:0x<hex>" for any other current state (a paused service gives
// "UnknownState:0x7").
using serviceState = std::string;

// The SCM knows no service by the daemon's name.
inline constexpr std::string_view kServiceNotExist = "ServiceNotExist";
// Stopped or stop pending.
inline constexpr std::string_view kServiceStopped = "Stopped";
// Start pending or running.
inline constexpr std::string_view kServiceRunning = "Running";
// The SCM or the service could not be opened, or the status query failed.
inline constexpr std::string_view kServiceErrorChecking = "ServiceErrorChecking";

// The state of the daemon service "Orvane". Needs no privileges beyond what
// the service's security descriptor grants for status queries. Failures are
// logged through logf and folded into kServiceErrorChecking; a missing
// service is kServiceNotExist without a log line.
// Linux stand-in: the value of ORVANE_TEST_SERVICE_STATE (default
// kServiceNotExist); logs nothing.
[[nodiscard]] serviceState getServiceState(const base::Logf& logf);

// Asks the SCM to start the daemon service; does not wait for it to run.
// Errors: "connectToSCMForRead: <cause>" when the SCM cannot be opened,
// "openServiceForReadExecute: <cause>" when the service cannot be opened
// (causes keep their Windows error code); the start call's own error (for
// example "already running") is returned unchanged.
// Linux stand-in: success when ORVANE_TEST_SERVICE_STATE is set, else the
// error "service control is not available on this platform".
[[nodiscard]] base::Error StartService();

#ifdef _WIN32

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

#endif  // _WIN32

}  // namespace orvane::ui
