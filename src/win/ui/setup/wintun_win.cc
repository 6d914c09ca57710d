#include "win/ui/setup/wintun.h"

#include <mutex>
#include <string>
#include <vector>

#include "base/stdlog.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "win/ui/service/service_install.h"
#include "win/ui/setup/install_internal.h"

namespace orvane::ui {
namespace wintun_internal {
namespace {

// The library's interface (wintun.h of the driver's SDK).
enum wintunLoggerLevel { kWintunLogInfo, kWintunLogWarn, kWintunLogErr };
using wintunLoggerCallback = void(CALLBACK*)(wintunLoggerLevel level, DWORD64 timestamp, LPCWSTR message);
using wintunSetLoggerFn = void(WINAPI*)(wintunLoggerCallback logger);
using wintunDeleteDriverFn = BOOL(WINAPI*)();

// The library's logger is a bare function pointer without a context, so the
// log function it reaches lives here while one deletion runs.
std::mutex g_logger_mu;
const base::Logf* g_driver_logf = nullptr;

void CALLBACK OnDriverMessage(wintunLoggerLevel, DWORD64, LPCWSTR message) noexcept {
  std::lock_guard lock(g_logger_mu);
  if (g_driver_logf == nullptr || message == nullptr) return;
  try {
    base::Log(*g_driver_logf, "wintun: %s", base::WideToUtf8(message));
  } catch (...) {
    // A message that cannot be logged must not unwind into the library.
  }
}

// Points the library's messages at driver_logf for as long as it lives.
class DriverLogger {
 public:
  DriverLogger(wintunSetLoggerFn set_logger, const base::Logf& driver_logf) : set_logger_(set_logger) {
    {
      std::lock_guard lock(g_logger_mu);
      g_driver_logf = &driver_logf;
    }
    set_logger_(&OnDriverMessage);
  }
  DriverLogger(const DriverLogger&) = delete;
  DriverLogger& operator=(const DriverLogger&) = delete;
  ~DriverLogger() {
    set_logger_(nullptr);
    std::lock_guard lock(g_logger_mu);
    g_driver_logf = nullptr;
  }

 private:
  wintunSetLoggerFn set_logger_;
};

base::Result<base::win::UniqueHmodule> LoadByFullPath(const std::string& path) {
  const std::wstring wpath = base::Utf8ToWide(path);
  base::win::UniqueHmodule lib(
      ::LoadLibraryExW(wpath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!lib && ::GetLastError() == ERROR_INVALID_PARAMETER) {
    // Windows 7 without KB2533623 lacks those flags; the altered search path
    // also looks in the library's own folder first, never the working one.
    lib.reset(::LoadLibraryExW(wpath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  }
  if (!lib) return base::Fail(base::win::LastError());
  return lib;
}

// The first library that loads from the candidate folders; the error of
// the last attempt when none does.
base::Result<base::win::UniqueHmodule> LoadDriverLibrary(std::string_view program_dir, std::string_view system_dir) {
  std::vector<std::string> candidates;
  if (!program_dir.empty()) candidates.push_back(install_internal::JoinPath(program_dir, kLibraryName));
  if (!system_dir.empty()) candidates.push_back(install_internal::JoinPath(system_dir, kLibraryName));
  base::Error last = base::win::ErrnoError(ERROR_MOD_NOT_FOUND);
  for (const std::string& path : candidates) {
    auto lib = LoadByFullPath(path);
    if (lib) return lib;
    last = lib.error();
  }
  return base::Fail(last);
}

}  // namespace

void DeleteDriverWith(const std::function<bool(const base::Logf&)>& ask_daemon, std::string_view program_dir,
                      std::string_view system_dir, const base::Logf& logf, const base::Logf& driver_logf) {
  if (ask_daemon(logf)) return;
  auto lib = LoadDriverLibrary(program_dir, system_dir);
  if (!lib) {
    base::Log(logf, "No wintun driver uninstall needed; prior wintun.dll not present: %v", lib.error());
    return;
  }
  base::Log(logf, "Removing wintun driver...");
  auto set_logger = reinterpret_cast<wintunSetLoggerFn>(
      reinterpret_cast<void*>(::GetProcAddress(lib->get(), "WintunSetLogger")));
  auto delete_driver = reinterpret_cast<wintunDeleteDriverFn>(
      reinterpret_cast<void*>(::GetProcAddress(lib->get(), "WintunDeleteDriver")));
  base::Error result;
  if (set_logger == nullptr || delete_driver == nullptr) {
    result = base::Errorf("%s lacks the driver entry points: %w", kLibraryName, base::win::LastError());
  } else {
    DriverLogger logger(set_logger, driver_logf);
    if (!delete_driver()) result = base::win::LastError();
  }
  base::Log(logf, "Uninstall: %v", result);
}

}  // namespace wintun_internal

void wintunDeleteDriver(const base::Logf& logf) {
  std::string program_dir;
  if (auto dir = install_internal::ProgramDir()) program_dir = *dir;
  wchar_t system_dir[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system_dir, MAX_PATH);
  const std::string system = (n > 0 && n < MAX_PATH) ? base::WideToUtf8(std::wstring_view(system_dir, n)) : "";
  wintun_internal::DeleteDriverWith([](const base::Logf& l) { return orvanedUninstallWinTun(l); }, program_dir,
                                    system, logf, base::stdlog::AsLogf());
}

}  // namespace orvane::ui
