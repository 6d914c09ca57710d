/*
 * Implements the environment functions of env.h on POSIX through the C library's getenv, setenv
 * and unsetenv. Each name and value is copied into a NUL-terminated std::string before the call.
 */
#include "envknob/env.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/format.h"

namespace orvane::envknob {

std::optional<std::string> LookupEnv(std::string_view name) {
  // The text getenv returns is copied at once, before any later change to the environment can
  // touch it.
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string Getenv(std::string_view name) { return LookupEnv(name).value_or(""); }

base::Error Setenv(std::string_view name, std::string_view value) {
  // An overwrite flag of 1 replaces any value that is already set.
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    // errno is saved at once, so the later calls to Sprintf and strerror cannot change the code
    // that is reported.
    int e = errno;
    return base::Error::FromOs(base::Sprintf("setenv %s: %s", name, std::strerror(e)),
                               static_cast<uint32_t>(e));
  }
  return {};
}

base::Error Unsetenv(std::string_view name) {
  if (::unsetenv(std::string(name).c_str()) != 0) {
    int e = errno;
    return base::Error::FromOs(base::Sprintf("unsetenv %s: %s", name, std::strerror(e)),
                               static_cast<uint32_t>(e));
  }
  return {};
}

}  // namespace orvane::envknob
