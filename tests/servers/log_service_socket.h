// The few socket calls the log service stand-in needs, over BSD sockets or
// Winsock. Loopback only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace orvane::testservers {

using Socket = intptr_t;
inline constexpr Socket kNoSocket = -1;

// A socket listening on 127.0.0.1 at a port the system picks.
[[nodiscard]] base::Result<Socket> ListenLoopback();
// The local port of a bound socket.
int LocalPort(Socket s);
// The next connection, or an error once the listener is closed.
[[nodiscard]] base::Result<Socket> Accept(Socket listener);
// Up to n bytes; 0 at the end of the stream; an error when the socket failed.
[[nodiscard]] base::Result<size_t> Recv(Socket s, char* buf, size_t n);
[[nodiscard]] base::Error SendAll(Socket s, std::string_view data);
// Ends blocking calls on the socket from another thread.
void ShutdownSocket(Socket s);
void CloseSocket(Socket s);

}  // namespace orvane::testservers
