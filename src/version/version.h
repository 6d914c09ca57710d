// The program's own version: short and long texts, the release track, the
// command name and whether this process is the tray program.
//
// The pure functions compute from explicit inputs (stamps, build information,
// an executable path) so every case can be tested; the process functions
// compute once, on first use, from the running executable and cache the
// result. All functions may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include "version/build_info.h"

namespace orvane::version {

// ---- pure forms ----------------------------------------------------------

// The short version: the stamp; else base + "-dev" + commitDate with valid
// build information; else base + "-ERR-BuildInfo". base is trimmed.
std::string ShortFrom(const Stamps& stamps, const EmbeddedInfo& info);
// The long version: the stamp; else "%s-dev%s-t%s%s" (base, commitDate, the
// first 9 characters of commit, "-dirty" when dirty); else base + "-ERR-BuildInfo".
std::string LongFrom(const Stamps& stamps, const EmbeddedInfo& info);
// True when the number between the first two dots of short is odd; any other
// shape (fewer than two dots, a middle part that is not a decimal integer)
// is the stable track.
bool IsUnstable(std::string_view short_version);
// True when the last element of exe_path is "orvane-ipn.exe" or "orvane-ipn",
// ignoring case. Both '\' and '/' separate elements.
bool IsWindowsGUIPath(std::string_view exe_path);
// long without the prefix short + "-" when it has it, else long.
std::string GitHashOf(std::string_view short_version, std::string_view long_version);

// ---- the running process (computed once, cached) -------------------------

std::string Short();
std::string Long();
bool IsUnstableBuild();
// "unstable" or "stable", after IsUnstableBuild().
std::string_view Track();
bool IsWindowsGUI();
// The build information of the running executable.
const EmbeddedInfo& GetEmbeddedInfo();
// What the About dialog and error texts show in parentheses after Short():
// for a stamped build "t<9 hex>-g<9 hex>".
std::string versionGitHash();

}  // namespace orvane::version
