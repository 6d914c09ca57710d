/*
 * Implements the loopback socket calls with Winsock, starting Winsock once on the first listen and
 * casting Socket to SOCKET at each call.
 */
#include "base/win/windows_lean.h"

#include "base/win/last_error.h"
#include "log_service_socket.h"

namespace orvane::testservers {
namespace {

SOCKET S(Socket s) { return static_cast<SOCKET>(s); }

base::Error WsaError(std::string_view op) {
  // WSAGetLastError is read at once and kept as the cause of the wrapped error.
  base::Error cause = base::win::ErrnoError(static_cast<uint32_t>(::WSAGetLastError()));
  return base::Error::Wrap(std::string(op) + ": " + cause.message(), cause);
}

void EnsureStarted() {
  // A function-local static runs the startup once, even with concurrent callers; its result is not
  // checked.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

}  // namespace

base::Result<Socket> ListenLoopback() {
  EnsureStarted();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return base::Fail(WsaError("socket"));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 from the zeroed address lets the system choose a port, which LocalPort reads back.
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 64) != 0) {
    base::Error err = WsaError("listen");
    ::closesocket(s);
    return base::Fail(err);
  }
  return static_cast<Socket>(s);
}

int LocalPort(Socket s) {
  sockaddr_in a{};
  int len = sizeof a;
  ::getsockname(S(s), reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

base::Result<Socket> Accept(Socket listener) {
  SOCKET c = ::accept(S(listener), nullptr, nullptr);
  if (c == INVALID_SOCKET) return base::Fail(WsaError("accept"));
  return static_cast<Socket>(c);
}

base::Result<size_t> Recv(Socket s, char* buf, size_t n) {
  // Winsock takes int lengths, so a read is capped at 1<<30 bytes, and a caller asking for more
  // simply gets less.
  int got = ::recv(S(s), buf, static_cast<int>(std::min<size_t>(n, 1 << 30)), 0);
  if (got == SOCKET_ERROR) return base::Fail(WsaError("recv"));
  return static_cast<size_t>(got);
}

base::Error SendAll(Socket s, std::string_view data) {
  while (!data.empty()) {
    // The same cap applies to each send, and the loop sends whatever remains.
    int n = ::send(S(s), data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 30)), 0);
    if (n == SOCKET_ERROR || n == 0) return WsaError("send");
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void ShutdownSocket(Socket s) { ::shutdown(S(s), SD_BOTH); }
void CloseSocket(Socket s) { ::closesocket(S(s)); }

}  // namespace orvane::testservers
