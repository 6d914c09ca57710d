#include "net/netns/control.h"

namespace orvane::netns {

// Sockets here are not bound to an interface: a no-op, so the default route
// query (which finds nothing off Windows) decides nothing either.
base::Error SetSocketOption(net::NativeSocket, int, int, uint32_t) { return {}; }

}  // namespace orvane::netns
