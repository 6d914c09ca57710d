/*
 * Builds the closed-connection error once, in a local static.
 */
#include "net/conn/conn.h"

namespace orvane::net {

base::Error ClosedConnError() {
  static const base::Error err("use of closed network connection", base::ErrorKind::kClosed);
  return err;
}

}  // namespace orvane::net
