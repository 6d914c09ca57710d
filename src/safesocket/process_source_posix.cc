// The Linux stand-in: process start from /proc/self/stat and boot time,
// executable names from /proc/<pid>/comm.

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "safesocket/posix_error.h"
#include "safesocket/process_source.h"

namespace orvane::safesocket {
namespace {

// Reads procfs afresh on every call, so no state is kept between calls.
class ProcProcesses final : public ProcessSource {
 public:
  base::Time ProcessStart() override {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the parenthesised command name; start time is field 22.
    auto close = text.rfind(')');
    if (close == std::string::npos) return base::Time();
    // The command name may hold spaces or ')', so the search uses the last ')'. Skipping two
    // characters passes that parenthesis and the space after it, which leaves field 3 first.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    // Fields 3 through 22 are read in turn and only the 22nd, the start time in clock ticks since
    // boot, is kept. If the stream runs short, ticks stays 0.
    for (int i = 3; i <= 22 && rest >> field; ++i) {
      if (i == 22) ticks = std::stoull(field);
    }
    std::ifstream boot("/proc/stat");
    std::string key;
    long long btime = 0;
    while (boot >> key) {
      if (key == "btime") {
        boot >> btime;
        break;
      }
    }
    // Ticks become nanoseconds at the clock-tick rate, with 100 per second used when sysconf gives
    // none. For example, 250 ticks at 100 Hz add 2.5 s to the boot time.
    const long hz = ::sysconf(_SC_CLK_TCK);
    return base::Time::FromUnix(btime).Add(std::chrono::nanoseconds(
        static_cast<int64_t>(ticks) * 1'000'000'000 / (hz > 0 ? hz : 100)));
  }

  base::Result<std::vector<std::string>> ExecutableNames() override {
    DIR* dir = ::opendir("/proc");
    if (!dir) return base::Fail(ErrnoError(errno));
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
      // Only numeric entries are process directories. A process that exits before its comm is
      // opened gives no line and is simply left out.
      if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
      std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name)) names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }
};

}  // namespace

ProcessSource& SystemProcesses() {
  static ProcProcesses processes;
  return processes;
}

}  // namespace orvane::safesocket
