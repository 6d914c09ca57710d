#include "net/ovhttpproxy/winhttp.h"

namespace orvane::ovhttpproxy {

// No system discovery off Windows: the environment alone decides.
SystemQueryFunc SystemQuery() { return nullptr; }

}  // namespace orvane::ovhttpproxy
