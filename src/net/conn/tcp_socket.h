// Platform half of the TCP dialer (tcp_socket_posix.cc / tcp_socket_win.cc).
// Internal to net/conn.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "net/conn/tcp_dialer.h"

namespace orvane::net::internal {

// One resolved socket address in the OS's own layout.
struct SockAddr {
  std::array<unsigned char, 128> storage{};
  int length = 0;
  bool ipv6 = false;
  std::string text;  // "ip:port"
};

// Resolves host and port (blocking). family: 0 any, 4, 6. Errors like Go's
// "lookup <host>: <reason>".
[[nodiscard]] base::Result<std::vector<SockAddr>> Resolve(const std::string& host, const std::string& port,
                                                          int family);

// Creates a socket, runs the control hook, connects (interruptible by ctx)
// and returns the connection. Errors are the bare cause ("connect: connection
// refused"); the caller adds "dial tcp <addr>: ".
[[nodiscard]] base::Result<ConnPtr> ConnectSocket(const base::Context& ctx, const SockAddr& addr,
                                                  const TcpDialer& dialer);

// Wraps a connected socket (blocking mode on Windows) as a Conn that owns it.
ConnPtr WrapSocket(NativeSocket s, std::string local, std::string remote);
// "ip:port" of a sockaddr.
std::string SockAddrText(const void* sockaddr);
#ifdef _WIN32
void InitWinsock();
#else
// Waits until `fd` is readable, `wake_fd` is readable, or ctx ends.
[[nodiscard]] base::Error WaitReadable(const base::Context& ctx, NativeSocket fd, int wake_fd);
#endif

}  // namespace orvane::net::internal
