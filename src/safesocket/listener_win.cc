// A named-pipe server. One instance always waits in ConnectNamedPipe; when a
// client takes it, the next instance is created before the connected one is
// handed out, so clients see a busy pipe only for that short moment.

#include <mutex>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "safesocket/native_conn.h"
#include "safesocket/safesocket.h"

namespace orvane::safesocket {
namespace {

constexpr DWORD kPipeBuffer = 64 * 1024;

base::Result<base::win::UniqueHandle> NewInstance(const std::wstring& name, bool first) {
  DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
  // The first instance claims the name: another server already using it is
  // an error, not a second server behind the same name.
  if (first) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
  base::win::UniqueHandle h(::CreateNamedPipeW(name.c_str(), open_mode,
                                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                                   PIPE_REJECT_REMOTE_CLIENTS,
                                               PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, nullptr));
  if (!h) return base::Fail(base::win::LastError());
  return h;
}

class PipeListener final : public Listener {
 public:
  PipeListener(std::string path, base::win::UniqueHandle first, base::win::UniqueHandle stop)
      : path_(std::move(path)), wide_(base::Utf8ToWide(path_)), next_(std::move(first)), stop_(std::move(stop)) {}
  ~PipeListener() override { Close(); }

  base::Result<net::ConnPtr> Accept() override {
    std::lock_guard accept_lock(accept_mu_);  // one accepting thread at a time
    if (closed()) return base::Fail(net::ClosedConnError());
    base::win::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return base::Fail(base::win::LastError());
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    HANDLE pipe = next_.get();
    if (!::ConnectNamedPipe(pipe, &ov)) {
      DWORD err = ::GetLastError();
      if (err == ERROR_IO_PENDING) {
        HANDLE waits[2] = {event.get(), stop_.get()};
        DWORD w = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        DWORD n = 0;
        if (w != WAIT_OBJECT_0) {
          ::CancelIoEx(pipe, &ov);
          ::GetOverlappedResult(pipe, &ov, &n, TRUE);
          return base::Fail(net::ClosedConnError());
        }
        if (!::GetOverlappedResult(pipe, &ov, &n, FALSE)) {
          err = ::GetLastError();
          if (err != ERROR_PIPE_CONNECTED) return base::Fail(base::Errorf("accept %s: %w", path_, base::win::ErrnoError(err)));
        }
      } else if (err != ERROR_PIPE_CONNECTED) {
        // ERROR_NO_DATA: a client came and went already; this instance is
        // spent, replace it and report nothing fatal.
        auto fresh = NewInstance(wide_, false);
        if (!fresh) return base::Fail(base::Errorf("accept %s: %w", path_, fresh.error()));
        next_ = std::move(*fresh);
        return base::Fail(base::Errorf("accept %s: %w", path_, base::win::ErrnoError(err)));
      }
    }
    auto fresh = NewInstance(wide_, false);
    if (!fresh) return base::Fail(base::Errorf("accept %s: %w", path_, fresh.error()));
    base::win::UniqueHandle connected = std::exchange(next_, std::move(*fresh));
    return AdoptPipe(std::move(connected));
  }

  void Close() override {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    ::SetEvent(stop_.get());
  }

  const std::string& path() const override { return path_; }

 private:
  bool closed() {
    std::lock_guard lock(mu_);
    return closed_;
  }

  const std::string path_;
  const std::wstring wide_;
  std::mutex accept_mu_;
  base::win::UniqueHandle next_;  // guarded by accept_mu_
  base::win::UniqueHandle stop_;
  std::mutex mu_;
  bool closed_ = false;
};

}  // namespace

base::Result<std::unique_ptr<Listener>> Listen(std::string_view path) {
  std::string p(path);
  const std::wstring wide = base::Utf8ToWide(p);
  // FILE_FLAG_FIRST_PIPE_INSTANCE alone is not honoured everywhere (Wine
  // ignores it), so look for a server first: any answer but "no such pipe"
  // means the name is served.
  if (::WaitNamedPipeW(wide.c_str(), 1) || ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return base::Fail(base::Errorf("listen %s: %w", p, base::win::ErrnoError(ERROR_PIPE_BUSY)));
  }
  auto first = NewInstance(wide, true);
  if (!first) return base::Fail(base::Errorf("listen %s: %w", p, first.error()));
  base::win::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop) return base::Fail(base::win::LastError());
  return std::make_unique<PipeListener>(std::move(p), std::move(*first), std::move(stop));
}

}  // namespace orvane::safesocket
