#include "base/win/windows_lean.h"

#include <cstdlib>

#include "base/utf.h"
#include "win/gui/setenv.h"

namespace orvane::gui {

void setEnv(std::string_view name, std::string_view value) {
  std::wstring n = base::Utf8ToWide(name), v = base::Utf8ToWide(value);
  ::SetEnvironmentVariableW(n.c_str(), v.c_str());
  // The C runtime keeps its own copy that getenv reads.
  ::_wputenv_s(n.c_str(), v.c_str());
}

}  // namespace orvane::gui
