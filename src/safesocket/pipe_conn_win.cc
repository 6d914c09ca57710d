// Overlapped pipe I/O. Each call issues one overlapped operation and waits
// for it; Close and an ending Context cancel it with CancelIoEx. The handle
// is closed only when no operation is in flight, so a cancelled operation
// never completes against a reused handle value.

#include <mutex>

#include "base/format.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "safesocket/native_conn.h"

namespace orvane::safesocket {
namespace {

class PipeConn final : public net::Conn {
 public:
  explicit PipeConn(base::win::UniqueHandle h) : h_(std::move(h)) {}
  ~PipeConn() override { Close(); }

  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(buf.size(), 1u << 30));
    auto n = Transfer(ctx, [&](HANDLE h, OVERLAPPED* ov) {
      return ::ReadFile(h, buf.data(), want, nullptr, ov);
    });
    if (!n) return n;
    if (*n == 0) return base::Fail(base::EofError());  // a zero-length message
    return n;
  }

  base::Error Write(const base::Context& ctx, std::string_view data) override {
    while (!data.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
      auto n = Transfer(ctx, [&](HANDLE h, OVERLAPPED* ov) {
        return ::WriteFile(h, data.data(), chunk, nullptr, ov);
      });
      if (!n) return n.error();
      data.remove_prefix(*n);
    }
    return {};
  }

  base::Error CloseWrite() override {
    return base::Error("close write: not supported on a pipe", base::ErrorKind::kUnsupported);
  }

  void Close() override {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    if (active_ == 0) {
      Release();
    } else {
      ::CancelIoEx(h_.get(), nullptr);
    }
  }

  std::string RemoteAddr() const override { return "pipe"; }

 private:
  // Runs one overlapped operation; returns the bytes moved.
  template <typename Issue>
  base::Result<size_t> Transfer(const base::Context& ctx, Issue issue) {
    base::win::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return base::Fail(base::win::LastError());
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    HANDLE h;
    {
      // Issuing under the lock orders it against Close: either Close sees the
      // operation and cancels it, or the operation sees `closed_`.
      std::lock_guard lock(mu_);
      if (closed_) return base::Fail(net::ClosedConnError());
      if (ctx.Done()) return base::Fail(ctx.Err());
      h = h_.get();
      if (!issue(h, &ov)) {
        DWORD err = ::GetLastError();
        if (err != ERROR_IO_PENDING) return base::Fail(MapError(err));
      }
      ++active_;
    }
    auto reg = ctx.OnDone([h, &ov] { ::CancelIoEx(h, &ov); });
    DWORD n = 0;
    BOOL ok = ::GetOverlappedResult(h, &ov, &n, TRUE);
    DWORD err = ok ? ERROR_SUCCESS : ::GetLastError();
    reg.Reset();
    bool closed;
    {
      std::lock_guard lock(mu_);
      closed = closed_;
      if (--active_ == 0 && closed_) Release();
    }
    if (ok) return n;
    if (err == ERROR_OPERATION_ABORTED) {
      if (closed) return base::Fail(net::ClosedConnError());
      if (ctx.Done()) return base::Fail(ctx.Err());
    }
    if (closed) return base::Fail(net::ClosedConnError());
    return base::Fail(MapError(err));
  }

  static base::Error MapError(DWORD err) {
    switch (err) {
      case ERROR_BROKEN_PIPE:
      case ERROR_PIPE_NOT_CONNECTED:
      case ERROR_NO_DATA:
        return base::EofError();
      default:
        return base::win::ErrnoError(err);
    }
  }

  // Closing without DisconnectNamedPipe lets the peer still read what was
  // written before the close (a disconnect would discard it).
  void Release() { h_.reset(); }  // mu_ held

  std::mutex mu_;
  base::win::UniqueHandle h_;
  bool closed_ = false;
  int active_ = 0;
};

}  // namespace

net::ConnPtr AdoptPipe(base::win::UniqueHandle pipe) {
  return std::make_unique<PipeConn>(std::move(pipe));
}

}  // namespace orvane::safesocket
