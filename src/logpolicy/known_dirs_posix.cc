/*
 * Builds the per-user and per-machine Orvane folders from environment variables, with fixed
 * fallbacks.
 */
#include "envknob/env.h"
#include "logpolicy/known_dirs.h"

namespace orvane::logpolicy {

std::string LocalAppDataOrvaneDir() {
  if (std::string dir = envknob::Getenv("LocalAppData"); !dir.empty()) return dir + "/Orvane";
  if (std::string home = envknob::Getenv("HOME"); !home.empty()) return home + "/.local/share/Orvane";
  // With neither variable set, a path relative to the working directory.
  return "Orvane";
}

std::string ProgramDataOrvaneDir() {
  if (std::string dir = envknob::Getenv("ProgramData"); !dir.empty()) return dir + "/Orvane";
  return "/var/lib/orvane";
}

}  // namespace orvane::logpolicy
