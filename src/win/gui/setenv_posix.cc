/*
 * Copies both views into NUL-terminated strings and calls POSIX setenv, overwriting any value
 * already set.
 */
#include <cstdlib>
#include <string>

#include "win/gui/setenv.h"

namespace orvane::gui {

void setEnv(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

}  // namespace orvane::gui
