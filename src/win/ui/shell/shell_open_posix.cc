/*
 * Records each target as one line in the test log instead of opening it.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/format.h"
#include "win/ui/shell/shell_open.h"

namespace orvane::ui {

base::Error shellOpen(std::string_view target) {
  // The failure variable takes effect before the log is looked at, even when no log is named.
  if (const char* fail = std::getenv("ORVANE_TEST_SHELL_FAIL"); fail && *fail) return base::Error(fail);
  const char* log = std::getenv("ORVANE_TEST_SHELL_LOG");
  if (!log || !*log) return {};
  std::FILE* f = std::fopen(log, "a");
  if (!f) return base::Errorf("shell log %q: cannot open", log);
  std::string line(target);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
  return {};
}

}  // namespace orvane::ui
