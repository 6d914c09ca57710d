/*
 * Supplies the Windows ProcessSource. ProcessStart reads the current process's creation time from
 * GetProcessTimes and converts it to Unix time. ExecutableNames walks a Toolhelp process snapshot
 * and converts each UTF-16 executable name to UTF-8. SystemProcesses hands out one function-local
 * instance.
 */
#include "base/win/windows_lean.h"
// tlhelp32.h needs the Windows types first.
#include <tlhelp32.h>

#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "safesocket/process_source.h"

namespace orvane::safesocket {
namespace {

class WinProcesses final : public ProcessSource {
 public:
  base::Time ProcessStart() override {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return base::Time();
    // FILETIME counts 100 ns since 1601-01-01.
    const uint64_t ticks = (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
    constexpr int64_t kEpochDiffSeconds = 11644473600;
    // Subtracting the epoch gap in 100 ns units gives 100 ns ticks since 1970. The quotient by
    // 10^7 is the seconds, and the remainder times 100 is the nanoseconds; for example, 15'000'000
    // gives 1 s and 500'000'000 ns.
    const int64_t unix100 = static_cast<int64_t>(ticks) - kEpochDiffSeconds * 10'000'000;
    return base::Time::FromUnix(unix100 / 10'000'000, (unix100 % 10'000'000) * 100);
  }

  base::Result<std::vector<std::string>> ExecutableNames() override {
    base::win::UniqueHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return base::Fail(base::win::LastError());
    PROCESSENTRY32W entry{};
    // Process32FirstW needs dwSize set to the structure size before the first call. The loop ends
    // when First or Next returns FALSE.
    entry.dwSize = sizeof(entry);
    std::vector<std::string> names;
    for (BOOL ok = ::Process32FirstW(snap.get(), &entry); ok; ok = ::Process32NextW(snap.get(), &entry)) {
      names.push_back(base::WideToUtf8(entry.szExeFile));
    }
    return names;
  }
};

}  // namespace

ProcessSource& SystemProcesses() {
  static WinProcesses processes;
  return processes;
}

}  // namespace orvane::safesocket
