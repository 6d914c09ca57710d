/*
 * Sets an integer socket option through setsockopt as a 4-byte DWORD and returns the Winsock error
 * when it fails.
 */
#include "base/win/windows_lean.h"

#include <winsock2.h>

#include "base/win/last_error.h"
#include "net/netns/control.h"

namespace orvane::netns {

base::Error SetSocketOption(net::NativeSocket s, int level, int option, uint32_t value) {
  DWORD v = value;
  if (::setsockopt(static_cast<SOCKET>(s), level, option, reinterpret_cast<const char*>(&v), sizeof(v)) != 0) {
    return base::win::ErrnoError(static_cast<uint32_t>(::WSAGetLastError()));
  }
  return {};
}

}  // namespace orvane::netns
