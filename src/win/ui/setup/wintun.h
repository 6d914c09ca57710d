// Removing the Wintun tunnel driver (/uninstallwintun, and the last step of
// /uninstall): the daemon is asked first; when it cannot, the driver library
// is loaded and asked itself. Windows only.
//
// The library is loaded only by full path, from the running program's
// folder or else from System32, with its own dependencies resolved from its
// folder and System32 only: never through the default search order, which
// includes the working folder and PATH, where anyone could plant a
// wintun.dll.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/format.h"

namespace orvane::ui {

// The verb: logs each step through logf; the driver library's own messages
// go to the standard logger. Needs an administrator; blocks.
void wintunDeleteDriver(const base::Logf& logf);

namespace wintun_internal {

inline constexpr std::string_view kLibraryName = "wintun.dll";

// wintunDeleteDriver with its parts given: ask_daemon stands for
// orvanedUninstallWinTun; the library is looked for in program_dir (skipped
// when empty), then in system_dir; driver_logf receives the library's
// messages as "wintun: <message>".
void DeleteDriverWith(const std::function<bool(const base::Logf&)>& ask_daemon, std::string_view program_dir,
                      std::string_view system_dir, const base::Logf& logf, const base::Logf& driver_logf);

}  // namespace wintun_internal
}  // namespace orvane::ui
