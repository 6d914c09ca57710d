/*
 * Implements TcpListener on Windows. The Winsock listening socket is made non-blocking by
 * WSAEventSelect and tied to a manual-reset accept event, and a second manual-reset close event
 * serves both Close and context cancellation. ListenTcp starts Winsock, resolves and binds the
 * first address, and passes the socket to WinListener, which closes it in its destructor. Accept
 * calls accept() and, on WSAEWOULDBLOCK, waits on both events, then uses closed_ and ctx.Done() to
 * tell the reasons apart. Accepted sockets are returned to blocking mode before
 * internal::WrapSocket turns them into a Conn.
 */
#include "base/win/windows_lean.h"

#include <atomic>

#include "base/format.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "net/conn/tcp_listener.h"
#include "net/conn/tcp_socket.h"

namespace orvane::net {
namespace {

class WinListener final : public TcpListener {
 public:
  WinListener(SOCKET s, std::string addr, int port) : s_(s), addr_(std::move(addr)), port_(port) {
    // Both events are manual-reset and start unsignalled, so each stays set until Accept calls
    // ResetEvent.
    accept_ev_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    close_ev_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Besides tying FD_ACCEPT to the event, WSAEventSelect puts the listening socket in
    // non-blocking mode. That is why accept() can return WSAEWOULDBLOCK.
    WSAEventSelect(s_, accept_ev_.get(), FD_ACCEPT);
  }
  ~WinListener() override { closesocket(s_); }

  base::Result<ConnPtr> Accept(const base::Context& ctx) override {
    for (;;) {
      // Close may have set the flag while no Accept was waiting, so it is checked before every
      // accept() call.
      if (closed_.load()) return base::Fail(ClosedConnError());
      sockaddr_storage peer{};
      int len = sizeof peer;
      SOCKET c = ::accept(s_, reinterpret_cast<sockaddr*>(&peer), &len);
      if (c != INVALID_SOCKET) {
        // An accepted socket inherits the event selection; undo it so the
        // connection can use blocking overlapped I/O.
        WSAEventSelect(c, nullptr, 0);
        u_long blocking = 0;
        // A value of zero clears FIONBIO. Winsock only allows this after the event selection is
        // removed, which the previous line does.
        ioctlsocket(c, FIONBIO, &blocking);
        sockaddr_storage local{};
        int llen = sizeof local;
        getsockname(c, reinterpret_cast<sockaddr*>(&local), &llen);
        return internal::WrapSocket(static_cast<NativeSocket>(c), internal::SockAddrText(&local),
                                    internal::SockAddrText(&peer));
      }
      int err = WSAGetLastError();
      // Any failure other than an empty queue ends Accept, with the Winsock error as the cause.
      if (err != WSAEWOULDBLOCK) return base::Fail(base::Errorf("accept: %v", base::win::ErrnoError(err)));
      // An already-ended context returns before any hook is registered or any wait starts.
      if (ctx.Done()) return base::Fail(ctx.Err());
      HANDLE cancel = close_ev_.get();
      // The context's hook sets the same event that Close sets, so one wait covers both cases. The
      // checks after the wait tell them apart.
      base::OnDoneRegistration reg = ctx.OnDone([cancel] { SetEvent(cancel); });
      HANDLE handles[2] = {accept_ev_.get(), close_ev_.get()};
      // Bounded: under Wine the accept event is now and then not raised
      // again for a connection that arrived while another was being taken,
      // so a missed signal costs at most this pause before accept() is
      // tried again.
      WaitForMultipleObjects(2, handles, FALSE, 200);
      // Unregistered before the event resets, so a late hook cannot leave close_ev_ set for the
      // next pass.
      reg.Reset();
      // Reset before accept() is retried. A connection that arrived during the wait is still taken
      // by that call, because accept() does not rely on the event.
      ResetEvent(accept_ev_.get());
      if (ctx.Done()) return base::Fail(ctx.Err());
      if (closed_.load()) return base::Fail(ClosedConnError());
      // Neither closed nor cancelled, so any stale signal on the close event is cleared and the
      // next wait is not cut short.
      ResetEvent(close_ev_.get());
    }
  }

  void Close() override {
    if (closed_.exchange(true)) return;
    // Close only signals. The socket stays open until the destructor, so a concurrent accept()
    // never gets a reused handle.
    SetEvent(close_ev_.get());
  }

  std::string Addr() const override { return addr_; }
  int Port() const override { return port_; }

 private:
  SOCKET s_;
  base::win::UniqueHandle accept_ev_, close_ev_;
  std::string addr_;
  int port_;
  std::atomic<bool> closed_{false};
};

}  // namespace

base::Result<std::unique_ptr<TcpListener>> ListenTcp(std::string_view address) {
  // Winsock must be started before Resolve or WSASocketW is called.
  internal::InitWinsock();
  auto addrs = internal::Resolve(std::string(address.substr(0, address.rfind(':'))),
                                 std::string(address.substr(address.rfind(':') + 1)), 0);
  if (!addrs) return base::Fail(addrs.error());
  const internal::SockAddr& a = addrs->front();
  // WSA_FLAG_OVERLAPPED is needed because accepted sockets inherit it, and the Conn layer does
  // overlapped I/O on them.
  SOCKET s = WSASocketW(a.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (s == INVALID_SOCKET) return base::Fail(base::win::ErrnoError(WSAGetLastError()));
  if (::bind(s, reinterpret_cast<const sockaddr*>(a.storage.data()), a.length) != 0 || ::listen(s, SOMAXCONN) != 0) {
    // The error is built before closesocket, which could replace the value WSAGetLastError
    // returns.
    base::Error e = base::Errorf("listen tcp %s: %v", address, base::win::ErrnoError(WSAGetLastError()));
    closesocket(s);
    return base::Fail(e);
  }
  sockaddr_storage bound{};
  int len = sizeof bound;
  getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
  // The bound port is read back, so a request for port 0 reports the port Windows assigned.
  int port = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return std::unique_ptr<TcpListener>(std::make_unique<WinListener>(s, internal::SockAddrText(&bound), port));
}

}  // namespace orvane::net
