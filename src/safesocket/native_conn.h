// net::Conn over the platform's local endpoint: an overlapped pipe handle on
// Windows, a Unix stream socket elsewhere. The connection owns the handle.
#pragma once

#include "net/conn/conn.h"

#ifdef _WIN32
#include "base/win/scoped_handle.h"
#endif

namespace orvane::safesocket {

#ifdef _WIN32
// `pipe` must be opened for overlapped I/O; either end of a pipe.
net::ConnPtr AdoptPipe(base::win::UniqueHandle pipe);
#else
// `fd` is a connected stream socket; it is switched to non-blocking mode.
net::ConnPtr AdoptSocket(int fd);
#endif

}  // namespace orvane::safesocket
