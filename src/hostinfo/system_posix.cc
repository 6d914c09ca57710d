#include "hostinfo/system.h"

#include <unistd.h>

#include <filesystem>

#include "envknob/env.h"
#include "hostinfo/hostinfo.h"
#include "util/winutil/registry.h"
#include "version/executable.h"

namespace orvane::hostinfo {
namespace internal {

std::string Hostname() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof(buf) - 1) != 0) return "";
  return buf;
}

// The headless build describes no Windows version: the tray logic keys
// Windows-specific notices on this text.
std::string OSVersionUncached() { return ""; }

}  // namespace internal

PackageProbes SystemPackageProbes() {
  PackageProbes p;
  p.dir_exists = [](const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec);
  };
  p.file_exists = [](const std::string& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
  };
  p.msi_setting = [] { return winutil::GetRegInteger("MSI", 0); };
  p.executable = [] { return version::ExecutablePath().value_or(""); };
  p.home_dir = [] { return envknob::Getenv("HOME"); };
  p.separator = '/';
  return p;
}

}  // namespace orvane::hostinfo
