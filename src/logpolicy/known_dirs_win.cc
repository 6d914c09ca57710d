#include "base/win/windows_lean.h"

#include <knownfolders.h>
#include <shlobj.h>

#include "base/utf.h"
#include "envknob/env.h"
#include "logpolicy/known_dirs.h"

namespace orvane::logpolicy {
namespace {

// The variable first (it is what the user and tests can change), then the
// shell's idea of the folder for a process started without it.
std::string Folder(std::string_view env, REFKNOWNFOLDERID id, std::string_view fallback) {
  if (std::string dir = envknob::Getenv(env); !dir.empty()) return dir;
  PWSTR path = nullptr;
  std::string out(fallback);
  if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) out = base::WideToUtf8(path);
  ::CoTaskMemFree(path);
  return out;
}

}  // namespace

std::string LocalAppDataOrvaneDir() { return Folder("LOCALAPPDATA", FOLDERID_LocalAppData, "") + "\\Orvane"; }

std::string ProgramDataOrvaneDir() {
  return Folder("ProgramData", FOLDERID_ProgramData, "C:\\ProgramData") + "\\Orvane";
}

}  // namespace orvane::logpolicy
