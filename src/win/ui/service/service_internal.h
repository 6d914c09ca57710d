// The service operations with what the public functions fix made explicit:
// the program's directory, the service name, the clock and log function of
// the waits. The public functions in service.h call these with the product's
// values; tests call them with their own. Windows only.
#pragma once

#ifndef _WIN32
#error "service_internal.h is for the Windows build only"
#endif

#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/format.h"
#include "base/win/windows_lean.h"
#include "win/ui/service/service.h"

namespace orvane::ui::service_internal {

// The daemon service and the name it had in earlier releases.
inline constexpr std::wstring_view kServiceName = L"Orvane";
inline constexpr std::wstring_view kOldServiceName = L"Orvane IPN";
inline constexpr std::string_view kServiceDescription =
    "Connects this computer to others on the Orvane network.";
inline constexpr std::string_view kServiceProgram = "orvaned.exe";
// The first user-defined control code: asks the daemon to remove the tunnel
// driver.
inline constexpr unsigned long kUninstallWinTunControl = 128;

// How long a removal waits for the SCM to forget a deleted service.
inline constexpr base::Duration kDeleteWait = std::chrono::seconds(15);
// The removal's back-off between those checks never waits longer than this.
inline constexpr base::Duration kDeleteMaxBackoff = std::chrono::seconds(30);
// Pause before sending the control code again to a service that is starting
// or stopping, and how many such pauses are made before giving up: one
// minute, twice the SCM's default start timeout.
inline constexpr base::Duration kCannotAcceptControlWait = std::chrono::seconds(5);
inline constexpr int kMaxCannotAcceptControlWaits = 12;
// Starts of a stopped daemon made to deliver the control code.
inline constexpr int kMaxStartAttempts = 2;

// The state of the service `name` (getServiceState is this for "Orvane").
[[nodiscard]] serviceState GetServiceStateOf(std::wstring_view name, const base::Logf& logf);

// StartService for the service `name`.
[[nodiscard]] base::Error StartServiceNamed(std::wstring_view name);

// `program_dir` joined with orvaned.exe (one separator between them).
[[nodiscard]] std::string ServiceProgramPath(std::string_view program_dir);

// Creates the service `name` for the program at program_path and starts it
// (the install procedure of InstallService), using the SCM connection scm.
[[nodiscard]] base::Error install(SC_HANDLE scm, std::wstring_view name,
                                  std::string_view program_path);

// Stops and deletes the service `name` if it can be opened, then waits up to
// kDeleteWait on `clock` for the SCM to forget it, backing off between checks
// (the back-off "uninstall" logs its delays through backoff_logf). Success
// also when the service still exists after the wait.
[[nodiscard]] base::Error uninstall(SC_HANDLE scm, std::wstring_view name, base::Clock& clock,
                                    const base::Logf& backoff_logf);

// InstallService and UninstallService with the program directory, clock and
// back-off log function given.
[[nodiscard]] base::Error InstallServiceFrom(std::string_view program_dir, base::Clock& clock,
                                             const base::Logf& backoff_logf);
[[nodiscard]] base::Error UninstallServiceWith(base::Clock& clock, const base::Logf& backoff_logf);

// orvanedUninstallWinTun with the clock of its pauses given.
[[nodiscard]] bool UninstallWinTunWith(const base::Logf& logf, base::Clock& clock);

}  // namespace orvane::ui::service_internal
