// A listening TCP socket, for local servers (test stand-ins, the daemon
// simulator). Connections it accepts behave like dialled ones.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "net/conn/conn.h"

namespace orvane::net {

class TcpListener {
 public:
  virtual ~TcpListener() = default;
  // Waits for the next connection. Ends with ctx.Err() when ctx ends, and
  // with kind kClosed after Close (from any thread).
  [[nodiscard]] virtual base::Result<ConnPtr> Accept(const base::Context& ctx) = 0;
  // Stops listening and interrupts a pending Accept. Idempotent.
  virtual void Close() = 0;
  // The bound address, "127.0.0.1:port".
  virtual std::string Addr() const = 0;
  virtual int Port() const = 0;
};

// Listens on `address` ("ip:port"; port 0 picks a free one).
[[nodiscard]] base::Result<std::unique_ptr<TcpListener>> ListenTcp(std::string_view address);

}  // namespace orvane::net
