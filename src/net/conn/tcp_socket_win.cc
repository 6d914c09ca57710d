/*
 * Implements the Windows side of TCP dialing and connection I/O on overlapped Winsock sockets.
 * Resolve uses GetAddrInfoW on UTF-16 copies of host and port. ConnectSocket creates an overlapped
 * socket, runs the control hook, sets no-delay and keep-alive, and connects in non-blocking mode
 * through WSAEventSelect and a wait the context can cut short, then returns the socket to blocking
 * mode. TcpConn routes every Read and Write through Transfer, which issues one overlapped WSARecv
 * or WSASend and waits for it to complete. EnsureWinsock starts Winsock once per process and is
 * called by Resolve, ConnectSocket and InitWinsock.
 */
#include "base/win/windows_lean.h"

#include <mstcpip.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "net/conn/addr.h"
#include "net/conn/tcp_socket.h"

namespace orvane::net::internal {
namespace {

// Used when the dialer's keep_alive is exactly zero.
constexpr auto kDefaultKeepAlive = std::chrono::seconds(15);

void EnsureWinsock() {
  static std::once_flag once;
  // call_once runs WSAStartup only once, even with concurrent first callers. Its result is not
  // checked.
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// Go prints Winsock errors with the system's text ("No connection could be
// made because the target machine actively refused it.").
base::Error WsaError(std::string_view op, int code) {
  base::Error cause = base::win::ErrnoError(static_cast<uint32_t>(code));
  // Only WSAETIMEDOUT gets an error kind. The kind is attached after wrapping, so the outer error
  // carries it.
  base::ErrorKind kind = code == WSAETIMEDOUT ? base::ErrorKind::kTimeout : base::ErrorKind::kNone;
  base::Error e = base::Error::Wrap(base::Sprintf("%s: %v", op, cause), cause);
  return kind == base::ErrorKind::kNone ? e : e.WithKind(kind);
}

std::string AddrText(const sockaddr* sa) {
  char ip[INET6_ADDRSTRLEN] = {};
  int port = 0;
  if (sa->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof ip);
    port = ntohs(in6->sin6_port);
  } else {
    auto* in4 = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in4->sin_addr, ip, sizeof ip);
    port = ntohs(in4->sin_port);
  }
  return JoinHostPort(ip, std::to_string(port));
}

// Traits that let ScopedHandle own a SOCKET, treat INVALID_SOCKET as empty, and release it with
// closesocket.
struct SocketTraits {
  using Handle = SOCKET;
  static Handle Invalid() { return INVALID_SOCKET; }
  static bool IsValid(Handle h) { return h != INVALID_SOCKET; }
  static void Close(Handle h) { ::closesocket(h); }
};
using UniqueSocket = base::win::ScopedHandle<SocketTraits>;

// Socket I/O is overlapped with one event per direction, so a read and a
// write can wait at once; a Context cancels just its own operation with
// CancelIoEx and the connection stays usable after a cancelled read.
class TcpConn final : public Conn {
 public:
  TcpConn(UniqueSocket s, std::string local, std::string remote)
      : s_(std::move(s)), local_(std::move(local)), remote_(std::move(remote)) {
    // Manual-reset events, one per direction. Transfer resets the matching one before each
    // operation.
    read_ev_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    write_ev_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }

  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    // The length is capped at 2^30 to fit a ULONG. A larger buffer simply gets a read of at most
    // that size.
    WSABUF wb{static_cast<ULONG>(std::min<size_t>(buf.size(), 1u << 30)), buf.data()};
    auto n = Transfer(ctx, /*write=*/false, &wb);
    if (!n) return n;
    // A zero-byte receive means the peer ended the stream, or Close shut the socket down. closed_
    // decides which error is reported.
    if (*n == 0) {
      if (closed_.load()) return base::Fail(ClosedConnError());
      return base::Fail(base::EofError());
    }
    return n;
  }

  base::Error Write(const base::Context& ctx, std::string_view data) override {
    while (!data.empty()) {
      // WSABUF takes a non-const pointer; WSASend only reads the data. Each pass sends at most
      // 2^30 bytes, and the loop sends the rest.
      WSABUF wb{static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 30)), const_cast<char*>(data.data())};
      auto n = Transfer(ctx, /*write=*/true, &wb);
      if (!n) return n.error();
      // Only the bytes Transfer reports as sent are dropped, so a short send is continued on the
      // next pass.
      data.remove_prefix(*n);
    }
    return {};
  }

  // select with a zero wait reports waiting bytes and an ended stream
  // alike, and works on overlapped sockets without disturbing them.
  bool ReadReady() override {
    if (closed_.load()) return true;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s_.get(), &set);
    timeval zero{0, 0};
    // SOCKET_ERROR (-1) is also non-zero, so a failing select counts as ready.
    return ::select(0, &set, nullptr, nullptr, &zero) != 0;
  }

  base::Error CloseWrite() override {
    if (closed_.load()) return ClosedConnError();
    // SD_SEND ends only the sending direction, so reads still get the peer's remaining data.
    if (::shutdown(s_.get(), SD_SEND) != 0) return IoError("shutdown", WSAGetLastError());
    return {};
  }

  // closesocket waits for the destructor so that a concurrent call never
  // uses a handle value the system has handed out again.
  void Close() override {
    if (closed_.exchange(true)) return;
    ::shutdown(s_.get(), SD_BOTH);
    // A null OVERLAPPED cancels all pending I/O on the socket from every thread, so both a waiting
    // Read and a waiting Write complete with an error.
    CancelIoEx(reinterpret_cast<HANDLE>(s_.get()), nullptr);
  }

  std::string RemoteAddr() const override { return remote_; }

 private:
  base::Result<size_t> Transfer(const base::Context& ctx, bool write, WSABUF* wb) {
    // A Transfer that starts after Close fails at once.
    if (closed_.load()) return base::Fail(ClosedConnError());
    // Before the call: a receive that completes at once from waiting bytes
    // would otherwise never look at the context.
    if (ctx.Done()) return base::Fail(ctx.Err());
    OVERLAPPED ov{};
    ov.hEvent = write ? write_ev_.get() : read_ev_.get();
    // Reset so a signal left over from the previous operation in this direction is not taken as
    // completion.
    ResetEvent(ov.hEvent);
    DWORD n = 0, flags = 0;
    // rc 0 means the operation completed at once and n already holds the byte count.
    int rc = write ? WSASend(s_.get(), wb, 1, &n, 0, &ov, nullptr) : WSARecv(s_.get(), wb, 1, &n, &flags, &ov, nullptr);
    if (rc != 0) {
      int err = WSAGetLastError();
      // Only WSA_IO_PENDING means the operation was queued. Any other error is final.
      if (err != WSA_IO_PENDING) return base::Fail(IoError(write ? "write" : "read", err));
      HANDLE h = reinterpret_cast<HANDLE>(s_.get());
      // The hook cancels only this operation's OVERLAPPED, so the other direction keeps running.
      // It is unregistered before ov goes out of scope.
      base::OnDoneRegistration reg = ctx.OnDone([h, &ov] { CancelIoEx(h, &ov); });
      // With fWait TRUE, the call blocks until the operation completes, fails or is cancelled.
      BOOL ok = WSAGetOverlappedResult(s_.get(), &ov, &n, TRUE, &flags);
      err = ok ? 0 : WSAGetLastError();
      reg.Reset();
      if (!ok) {
        if (closed_.load()) return base::Fail(ClosedConnError());
        // An abort while the context is done is reported as the context's error. An abort with
        // neither Close nor ctx.Done falls through to an I/O error.
        if (err == WSA_OPERATION_ABORTED && ctx.Done()) return base::Fail(ctx.Err());
        return base::Fail(IoError(write ? "write" : "read", err));
      }
    }
    // Byte count from either the immediate completion or the overlapped result.
    return static_cast<size_t>(n);
  }

  base::Error IoError(std::string_view op, int err) const {
    if (closed_.load()) return ClosedConnError();
    base::Error cause = base::win::ErrnoError(static_cast<uint32_t>(err));
    // Same shape as the POSIX text, with the system's message as the cause, e.g. "write tcp
    // <local>-><remote>: <system text>".
    return base::Error::Wrap(base::Sprintf("%s tcp %s->%s: %v", op, local_, remote_, cause), cause);
  }

  UniqueSocket s_;
  std::string local_, remote_;
  std::atomic<bool> closed_{false};
  // The events are declared after s_, so they are destroyed before the socket is closed.
  base::win::UniqueHandle read_ev_, write_ev_;
};

void SetKeepAlive(SOCKET s, base::Duration period) {
  if (period < base::Duration::zero()) return;
  if (period == base::Duration::zero()) period = kDefaultKeepAlive;
  tcp_keepalive ka{};
  ka.onoff = 1;
  // Winsock takes milliseconds: the 15 s default becomes 15000, and the interval is set to the
  // same value.
  ka.keepalivetime = static_cast<ULONG>(std::chrono::duration_cast<std::chrono::milliseconds>(period).count());
  ka.keepaliveinterval = ka.keepalivetime;
  DWORD out = 0;
  // A failing WSAIoctl is ignored, and the socket keeps its prior keep-alive settings.
  WSAIoctl(s, SIO_KEEPALIVE_VALS, &ka, sizeof ka, nullptr, 0, &out, nullptr, nullptr);
}

}  // namespace

// Exposed so ListenTcp can start Winsock before creating its socket.
void InitWinsock() { EnsureWinsock(); }

ConnPtr WrapSocket(NativeSocket s, std::string local, std::string remote) {
  BOOL one = TRUE;
  setsockopt(static_cast<SOCKET>(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  // UniqueSocket takes ownership, so the returned Conn closes the socket when destroyed. Blocking
  // mode is left as the caller set it.
  return std::make_unique<TcpConn>(UniqueSocket(static_cast<SOCKET>(s)), std::move(local), std::move(remote));
}

std::string SockAddrText(const void* sa) { return AddrText(static_cast<const sockaddr*>(sa)); }

base::Result<std::vector<SockAddr>> Resolve(const std::string& host, const std::string& port, int family) {
  EnsureWinsock();
  ADDRINFOW hints{};
  hints.ai_family = family == 4 ? AF_INET : family == 6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as text and resolved by GetAddrInfoW along with the host.
  if (IsIpLiteral(host)) hints.ai_flags |= AI_NUMERICHOST;
  ADDRINFOW* res = nullptr;
  std::wstring whost = base::Utf8ToWide(host), wport = base::Utf8ToWide(port);
  // An empty host is passed as null, like in the POSIX Resolve.
  int rc = GetAddrInfoW(host.empty() ? nullptr : whost.c_str(), wport.c_str(), &hints, &res);
  if (rc != 0) {
    // Every failure is tagged kNotExist. Only WSAHOST_NOT_FOUND gets the fixed "no such host"
    // text; others get the system's message.
    std::string why = rc == WSAHOST_NOT_FOUND ? "no such host" : base::win::SystemMessage(static_cast<uint32_t>(rc));
    return base::Fail(base::Error(base::Sprintf("lookup %s: %s", host, why), base::ErrorKind::kNotExist));
  }
  std::vector<SockAddr> out;
  for (ADDRINFOW* ai = res; ai; ai = ai->ai_next) {
    if (ai->ai_addrlen > sizeof(SockAddr::storage)) continue;
    SockAddr a;
    std::memcpy(a.storage.data(), ai->ai_addr, ai->ai_addrlen);
    a.length = static_cast<int>(ai->ai_addrlen);
    a.ipv6 = ai->ai_family == AF_INET6;
    a.text = AddrText(ai->ai_addr);
    out.push_back(std::move(a));
  }
  FreeAddrInfoW(res);
  if (out.empty()) return base::Fail(base::Error(base::Sprintf("lookup %s: no such host", host)));
  return out;
}

base::Result<ConnPtr> ConnectSocket(const base::Context& ctx, const SockAddr& addr, const TcpDialer& dialer) {
  EnsureWinsock();
  int af = addr.ipv6 ? AF_INET6 : AF_INET;
  // WSA_FLAG_NO_HANDLE_INHERIT needs Windows 7 SP1; retry without it.
  UniqueSocket s(WSASocketW(af, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | 0x80));
  // If the first call with the extra flag fails, the socket is created again without it.
  if (!s) s.reset(WSASocketW(af, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED));
  if (!s) return base::Fail(WsaError("socket", WSAGetLastError()));

  if (dialer.control) {
    // The hook gets the raw handle before any option is set or connect is called. An error from it
    // closes the socket through UniqueSocket.
    if (auto e = dialer.control(addr.ipv6 ? "tcp6" : "tcp4", addr.text, static_cast<NativeSocket>(s.get())))
      return base::Fail(e);
  }
  BOOL one = TRUE;
  setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  SetKeepAlive(s.get(), dialer.keep_alive);

  // Non-blocking connect, waiting on the socket's connect event and the
  // context's at once; then back to blocking mode for overlapped I/O.
  base::win::UniqueHandle connect_ev(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  base::win::UniqueHandle cancel_ev(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // Both events are needed for the wait below, so failing to create either ends the dial with the
  // system's last error.
  if (!connect_ev || !cancel_ev) return base::Fail(base::win::LastError());
  // Besides routing FD_CONNECT to the event, this makes the socket non-blocking, so connect
  // returns WSAEWOULDBLOCK instead of blocking.
  if (WSAEventSelect(s.get(), connect_ev.get(), FD_CONNECT) != 0)
    return base::Fail(WsaError("connect", WSAGetLastError()));
  auto* sa = reinterpret_cast<const sockaddr*>(addr.storage.data());
  if (::connect(s.get(), sa, addr.length) != 0) {
    int err = WSAGetLastError();
    if (err != WSAEWOULDBLOCK) return base::Fail(WsaError("connect", err));
    if (ctx.Done()) return base::Fail(ctx.Err());
    HANDLE cancel = cancel_ev.get();
    base::OnDoneRegistration reg = ctx.OnDone([cancel] { SetEvent(cancel); });
    HANDLE handles[2] = {connect_ev.get(), cancel};
    // No timeout: only the connect event or the context's hook ends the wait.
    DWORD w = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    reg.Reset();
    // Any result but the first handle means the cancel event fired or the wait failed. Only an
    // ended context turns it into ctx.Err().
    if (w != WAIT_OBJECT_0) {
      if (ctx.Done()) return base::Fail(ctx.Err());
      return base::Fail(base::win::LastError());
    }
    WSANETWORKEVENTS events{};
    WSAEnumNetworkEvents(s.get(), connect_ev.get(), &events);
    // A finished connect signals even on failure, so iErrorCode holds the outcome, such as a
    // refused connection.
    if ((events.lNetworkEvents & FD_CONNECT) && events.iErrorCode[FD_CONNECT_BIT] != 0)
      return base::Fail(WsaError("connect", events.iErrorCode[FD_CONNECT_BIT]));
  }
  // The event selection must be removed before FIONBIO can be cleared. Otherwise Winsock refuses
  // the switch back to blocking.
  WSAEventSelect(s.get(), nullptr, 0);
  u_long blocking = 0;
  ioctlsocket(s.get(), FIONBIO, &blocking);

  sockaddr_storage local{};
  int llen = sizeof local;
  getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &llen);
  std::string local_text = AddrText(reinterpret_cast<sockaddr*>(&local));
  // The socket moves into TcpConn. The remote text is the resolved address, and the local text
  // comes from getsockname.
  return ConnPtr(std::make_unique<TcpConn>(std::move(s), std::move(local_text), addr.text));
}

}  // namespace orvane::net::internal
