/*
 * Builds the thread dump from /proc/self/task, one entry per task, reading only the first line of
 * each file.
 */
#include <dirent.h>

#include <fstream>
#include <sstream>

#include "win/ui/shell/thread_dump.h"

namespace orvane::ui {
namespace {

std::string readFirstLine(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  return line;
}

}  // namespace

// Each thread's name, kernel wait channel and stat line: what it is blocked on.
std::string dumpAllThreads(size_t limit) {
  std::ostringstream out;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) {
      std::string tid = e->d_name;
      if (tid == "." || tid == "..") continue;
      std::string base = "/proc/self/task/" + tid + "/";
      out << "thread " << tid << " (" << readFirstLine(base + "comm") << ") wchan=" << readFirstLine(base + "wchan")
          << "\n  " << readFirstLine(base + "stat") << "\n";
      // Stopping once past limit keeps the text bounded; the resize below then cuts the last entry
      // to exactly limit bytes.
      if (out.tellp() > static_cast<std::streamoff>(limit)) break;
    }
    ::closedir(d);
  }
  std::string s = out.str();
  if (s.size() > limit) s.resize(limit);
  return s;
}

// There is no Windows error here, so the result is always empty.
base::Error lastWindowsError() { return {}; }

}  // namespace orvane::ui
