/*
 * Decides how the program was installed by running the PackageProbes through a fixed rule order,
 * and caches the running system's answer once it is non-empty.
 */
#include <mutex>

#include "hostinfo/hostinfo.h"

namespace orvane::hostinfo {
namespace {

std::string Join(char sep, std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    // Empty parts are skipped, and a separator goes in only when the text so far does not already
    // end in one or in '/', so Join('\\', {"C:\\Users\\a\\", "scoop"}) gives
    // "C:\\Users\\a\\scoop".
    if (!out.empty() && out.back() != sep && out.back() != '/') out.push_back(sep);
    out.append(p);
  }
  return out;
}

std::string_view DirOf(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  // A bare file name has no directory part, so the uninstaller is then looked for under ".".
  if (cut == std::string_view::npos) return ".";
  return path.substr(0, cut);
}

}  // namespace

std::string PackageTypeWith(const PackageProbes& p) {
  if (p.dir_exists && p.dir_exists("C:\\ProgramData\\chocolatey\\lib\\orvane")) return "choco";
  if (p.msi_setting && p.msi_setting() == 1) return "msi";
  std::string exe = p.executable ? p.executable() : "";
  if (!exe.empty()) {
    std::string home = p.home_dir ? p.home_dir() : "";
    if (!home.empty() && exe.starts_with(Join(p.separator, {home, "scoop", "apps", "orvane"}))) {
      return "scoop";
    }
    if (p.file_exists && p.file_exists(Join(p.separator, {DirOf(exe), "Uninstall-Orvane.exe"}))) {
      return "nsis";
    }
  }
  return "";
}

std::string packageTypeCached() {
  static std::mutex mu;
  static std::string cached;
  {
    std::lock_guard lock(mu);
    if (!cached.empty()) return cached;
  }
  // Probed without the lock: it reads the disk and the registry.
  std::string v = PackageTypeWith(SystemPackageProbes());
  std::lock_guard lock(mu);
  // Only a non-empty answer is kept, so an empty one is probed again on the next call; two threads
  // may both probe, and the later one writes.
  if (!v.empty()) cached = v;
  return v;
}

}  // namespace orvane::hostinfo
