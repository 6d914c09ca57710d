/*
 * Records a Notepad launch as one line in the shell log instead of starting anything; without the
 * log variable it succeeds at once.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/format.h"
#include "win/ui/shell/notepad.h"

namespace orvane::ui {

base::Error runNotepad(const base::Context& ctx, std::string_view path) {
  const char* log = std::getenv("ORVANE_TEST_SHELL_LOG");
  if (!log || !*log) return {};
  std::FILE* f = std::fopen(log, "a");
  if (!f) return base::Errorf("shell log %q: cannot open", log);
  std::string line = "notepad " + std::string(path) + "\n";
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
  const char* staysOpen = std::getenv("ORVANE_TEST_NOTEPAD_STAYS_OPEN");
  // Only with the stays-open variable set does it block until ctx ends.
  if (!staysOpen || !*staysOpen) return {};
  ctx.Wait();
  return ctx.Err();
}

}  // namespace orvane::ui
