// The installer steps with what the public functions fix made explicit: the
// registry key of the PATH, the program folder, the process name, the clock
// of the waits and the desktop finder. install.h's functions call these with
// the product's values; tests call them with their own. Windows only.
#pragma once

#ifndef _WIN32
#error "install_internal.h is for the Windows build only"
#endif

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/format.h"
#include "base/win/windows_lean.h"
#include "win/ui/setup/path_edit.h"

namespace orvane::ui::install_internal {

inline constexpr std::wstring_view kEnvironmentKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
inline constexpr std::string_view kGUIProgram = "orvane-ipn.exe";
inline constexpr std::string_view kDaemonProgram = "orvaned.exe";

// Checks of the process list after terminating, and the pause between them.
inline constexpr int kProcessChecks = 6;
inline constexpr base::Duration kProcessCheckWait = std::chrono::seconds(1);
// How long a file that cannot be deleted is retried, and how often.
inline constexpr base::Duration kDeleteRetryFor = std::chrono::seconds(2);
inline constexpr base::Duration kDeleteRetryEvery = std::chrono::milliseconds(100);

// The outcome of a PATH update: `fatal` when the key could not be opened or
// "Path" not read (the public function then ends the process), else `err`,
// the update's own result.
struct pathUpdate {
  base::Error fatal;
  base::Error err;
};
[[nodiscard]] pathUpdate UpdatePathIn(HKEY root, std::wstring_view subkey, pathEdit edit,
                                      const base::Logf& logf);

// The folder of the running executable (no trailing separator).
[[nodiscard]] base::Result<std::string> ProgramDir();
// dir joined with name (one separator).
[[nodiscard]] std::string JoinPath(std::string_view dir, std::string_view name);

using desktopFinder = std::function<base::Result<uint32_t>()>;
// runGUIAsLoggedInUser with the desktop finder and the program folder given.
void RunGUIAsLoggedInUserWith(const desktopFinder& find_desktop,
                              const base::Result<std::string>& program_dir, const base::Logf& logf);

// killAllOrvaneGUIProcesses for executables named `exe_name` (compared
// without case), pausing on `clock`.
[[nodiscard]] base::Error KillAllProcessesNamed(std::string_view exe_name, base::Clock& clock,
                                                const base::Logf& logf);

// deleteOrvaneExecutables in program_dir with the retry pauses on clock.
void DeleteExecutablesIn(std::string_view program_dir, base::Clock& clock, const base::Logf& logf);
[[nodiscard]] base::Error DeleteExecutableWith(std::string_view path, base::Clock& clock);

}  // namespace orvane::ui::install_internal
