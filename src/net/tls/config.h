// TLS client settings and the verification hook.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane::net::tls {

// What a handshake produced; handed to the verification hook.
struct ConnectionState {
  // The server name the client asked for (SNI and name checks).
  std::string server_name;
  // The certificates the server presented, DER, leaf first.
  std::vector<std::string> peer_certificates;
  // The protocol the server chose by ALPN; empty when none was negotiated
  // (also when the platform cannot negotiate ALPN).
  std::string negotiated_protocol;
  // "TLS 1.2", "TLS 1.3", or "" when unknown.
  std::string version;
};

// Decides whether a handshake may complete. An error aborts the handshake
// and becomes the error of the TLS dial. Runs on the dialing thread, once per
// handshake, after the server's certificates have arrived.
using VerifyConnectionFunc = std::function<base::Error(const ConnectionState& state)>;

// Receives one line of the standard key-log format (NSS "SSLKEYLOGFILE"
// format, without the line end) per secret. Windows: Schannel does not hand
// out session secrets, so the function is never called there.
using KeyLogFunc = std::function<void(std::string_view line)>;

struct ClientConfig {
  // Name to verify the certificate against and to send as SNI (not sent when
  // it is an IP literal). Empty: the host of the dialled address.
  std::string server_name;
  // ALPN protocols to offer, most preferred first.
  std::vector<std::string> alpn_protocols{"http/1.1"};
  // Skips the built-in check (system roots and server name). The hook below,
  // if any, is then the only check.
  bool insecure_skip_verify = false;
  // Runs after the built-in check (when that is on and passed).
  VerifyConnectionFunc verify_connection;
  KeyLogFunc key_log;
};

}  // namespace orvane::net::tls
