// The part of SSPI that proxy single sign-on needs: the current user's
// outbound credentials for a security package and the first token of a
// client context. An interface so that tests can script the package where
// the system has no Kerberos domain (Wine).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::ovhttpproxy {

// ISC_REQ_CONNECTION: the context is used for one connection.
inline constexpr uint32_t kIscReqConnection = 0x800;

// Outbound credentials; released when destroyed.
class SspiCredentials {
 public:
  virtual ~SspiCredentials() = default;
  // Creates a client context for `target` (a service principal name such as
  // "HTTP/proxy.example") with the request flags `flags`, returns its first
  // output token and deletes the context. Errors carry the status code.
  [[nodiscard]] virtual base::Result<std::string> FirstToken(std::string_view target, uint32_t flags) = 0;
};

class Sspi {
 public:
  virtual ~Sspi() = default;
  // The current user's outbound credentials for `package` ("Negotiate").
  // Errors carry the status code.
  [[nodiscard]] virtual base::Result<std::unique_ptr<SspiCredentials>> AcquireCurrentUserCredentials(
      std::string_view package) = 0;
};

// The system's SSPI (Windows); null elsewhere. The object lives for the
// whole process and is thread-safe.
Sspi* SystemSspi();

}  // namespace orvane::ovhttpproxy
