// One byte-stream connection interface for everything that speaks over a
// stream: TCP sockets, TLS sessions, the daemon pipe, proxy tunnels.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace orvane::net {

// A full-duplex byte stream.
//
// Threads: one Read and one Write may run at the same time on different
// threads; Close may be called from any thread at any time and interrupts
// both. Two concurrent Reads (or two Writes) are not allowed.
class Conn {
 public:
  virtual ~Conn() = default;

  // Blocks until at least one byte is available and returns how many were
  // stored (1..buf.size()). At the end of the stream: an error of kind kEof
  // ("EOF"). When `ctx` ends first: ctx.Err() and no bytes are consumed; the
  // connection stays usable. An ended ctx wins even over bytes already
  // waiting, so a peer that never stops sending cannot outlast a deadline.
  // After Close: kind kClosed. buf must not be empty.
  [[nodiscard]] virtual base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) = 0;

  // Whether a Read would return at once: bytes are waiting, the peer ended
  // the stream, or the connection failed or was closed. Never blocks and
  // consumes nothing; used to tell whether an idle connection is still
  // quiet. A connection that cannot tell answers false. Callable from the
  // thread that may Read, while no Read runs.
  virtual bool ReadReady() { return false; }

  // Writes all of `data` or fails. When `ctx` ends first it returns
  // ctx.Err(); how much was sent is then unknown, so callers close the
  // connection.
  [[nodiscard]] virtual base::Error Write(const base::Context& ctx, std::string_view data) = 0;

  // Half-close: tells the peer no more data follows; reading continues.
  [[nodiscard]] virtual base::Error CloseWrite() = 0;

  // Interrupts pending calls and releases the stream. Idempotent; any thread.
  virtual void Close() = 0;

  // The peer's address in "host:port" form when known, else "".
  virtual std::string RemoteAddr() const { return {}; }
};

using ConnPtr = std::unique_ptr<Conn>;

// Makes a connection to `address` ("host:port") over `network` ("tcp",
// "tcp4", "tcp6", or whatever the supplier understands). Used wherever
// callers supply their own connections (the daemon pipe, tunnels, racing
// dialers). Must honour ctx.
using DialFunc = std::function<base::Result<ConnPtr>(const base::Context& ctx, std::string_view network,
                                                     std::string_view address)>;

// The error of a call on a closed connection: kind kClosed,
// "use of closed network connection".
base::Error ClosedConnError();

}  // namespace orvane::net
