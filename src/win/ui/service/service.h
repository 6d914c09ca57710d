// The tray program's dealings with the Service Control Manager: the daemon
// service's state and the start request.
//
// Every operation opens its own handles and closes them before it returns;
// nothing is shared between calls, so any thread may call any function.
//
// The Linux build has a scripted stand-in for the state query and the start
// request only (for the headless tray application); the installer's
// operations are Windows-only and declared in service_install.h.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/format.h"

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

}  // namespace orvane::ui
