// Outbound TCP connections (Winsock on Windows, BSD sockets elsewhere).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "net/conn/conn.h"

namespace orvane::net {

// The OS socket: SOCKET on Windows, a file descriptor elsewhere.
#ifdef _WIN32
using NativeSocket = uintptr_t;
#else
using NativeSocket = int;
#endif

// Runs after a socket is created and before it connects. `network` is the
// family-specific name of the socket ("tcp4" or "tcp6"), `address` the
// "ip:port" being dialled. An error fails that connection attempt.
using SocketControl =
    std::function<base::Error(std::string_view network, std::string_view address, NativeSocket socket)>;

class TcpDialer {
 public:
  // Connect time limit for the whole dial (all addresses); zero means only
  // ctx limits it.
  base::Duration timeout{0};
  // TCP keep-alive period; zero uses the default of 15 seconds, negative
  // turns keep-alive off.
  base::Duration keep_alive{0};
  SocketControl control;

  // Resolves `address` ("host:port"; the host may be a name or an IP literal)
  // and connects to each resolved address in turn until one succeeds.
  // `network` is "tcp", "tcp4" or "tcp6". Errors read like Go's:
  // "dial tcp 127.0.0.1:1: connect: connection refused"; a dial ended by ctx
  // or by `timeout` carries kind kCanceled / kDeadlineExceeded / kTimeout
  // ("dial tcp ...: i/o timeout"). Name resolution cannot be interrupted.
  // Thread-safe: a dialer may be used by many threads at once.
  [[nodiscard]] base::Result<ConnPtr> Dial(const base::Context& ctx, std::string_view network,
                                           std::string_view address) const;

  // This dialer as a DialFunc (copies the settings).
  DialFunc AsDialFunc() const;
};

}  // namespace orvane::net
