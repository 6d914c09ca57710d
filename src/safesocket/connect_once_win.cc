#include <iterator>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "safesocket/connect_once.h"
#include "safesocket/native_conn.h"
#include "safesocket/safesocket.h"

namespace orvane::safesocket {

std::string DefaultSocketPath() {
  // Tests run several daemons side by side, each on a pipe of its own.
  wchar_t buf[512];
  DWORD n = ::GetEnvironmentVariableW(L"ORVANE_SOCKET", buf, static_cast<DWORD>(std::size(buf)));
  if (n > 0 && n < std::size(buf)) return base::WideToUtf8(std::wstring_view(buf, n));
  return R"(\\.\pipe\ProtectedPrefix\Administrators\Orvane\orvaned)";
}

base::Result<net::ConnPtr> ConnectOnce(const base::Context& ctx, const std::string& path,
                                       base::Clock& clock) {
  const std::wstring wide = base::Utf8ToWide(path);
  const auto give_up = clock.SteadyNow() + kBusyPipeLimit;
  for (;;) {
    // SECURITY_ANONYMOUS: the daemon learns who we are from the pipe's
    // client process, never by impersonating our token.
    base::win::UniqueHandle h(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING,
                                            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS,
                                            nullptr));
    if (h) return AdoptPipe(std::move(h));
    const DWORD err = ::GetLastError();
    if (err != ERROR_PIPE_BUSY) return base::Fail(base::Errorf("open %s: %w", path, base::win::ErrnoError(err)));
    if (clock.SteadyNow() >= give_up) return base::Fail(base::Error("i/o timeout", base::ErrorKind::kTimeout));
    if (!clock.Sleep(ctx, kRetryBusyPipe)) return base::Fail(ctx.Err());
  }
}

}  // namespace orvane::safesocket
