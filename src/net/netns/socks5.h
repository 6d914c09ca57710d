// A SOCKS5 client dialer (RFC 1928, with the user name and password method
// of RFC 1929): CONNECT requests through a proxy reached by another dialer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "net/conn/conn.h"

namespace orvane::netns {

// Proxy names and passwords are at most this long on the wire.
inline constexpr size_t kSocksMaxField = 255;

struct SocksAuth {
  std::string user;
  std::string password;
};

class Socks5Dialer {
 public:
  // `proxy` is the proxy's "host:port"; `forward` reaches it.
  Socks5Dialer(std::string proxy, std::optional<SocksAuth> auth, net::DialFunc forward);

  // Connects to `address` ("host:port"; a host name is sent to the proxy to
  // resolve) through the proxy. `network` is "tcp", "tcp4" or "tcp6".
  // Errors read "socks connect <network> <proxy>-><address>: <cause>", the
  // cause as the proxy put it ("unknown error connection refused",
  // "username/password authentication failed" ...). ctx bounds the whole
  // exchange. Thread-safe.
  [[nodiscard]] base::Result<net::ConnPtr> Dial(const base::Context& ctx, std::string_view network,
                                                std::string_view address) const;

  const std::string& proxy() const { return proxy_; }

 private:
  [[nodiscard]] base::Error Handshake(const base::Context& ctx, net::Conn& c, std::string_view host,
                                      uint16_t port) const;

  std::string proxy_;
  std::optional<SocksAuth> auth_;
  net::DialFunc forward_;
};

}  // namespace orvane::netns
