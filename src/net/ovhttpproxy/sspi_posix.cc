#include "net/ovhttpproxy/sspi.h"

namespace orvane::ovhttpproxy {

// No single sign-on off Windows: proxies get credentials from their URL only.
Sspi* SystemSspi() { return nullptr; }

}  // namespace orvane::ovhttpproxy
