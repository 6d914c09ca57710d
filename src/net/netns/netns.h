// The socket dialer of the program's own outbound connections (log uploads,
// bootstrap DNS): every socket is bound to the physical default route
// before it connects, and a SOCKS5 proxy named by ALL_PROXY is honoured.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/format.h"
#include "net/conn/conn.h"
#include "net/conn/tcp_dialer.h"
#include "net/netns/control.h"
#include "net/netns/socks5.h"

namespace orvane::netns {

inline constexpr char kDefaultSocksPort[] = "1080";

// A SOCKS5 proxy named by the environment.
struct SocksProxy {
  std::string address;  // "host:port"
  std::optional<SocksAuth> auth;
  std::string no_proxy;  // NO_PROXY / no_proxy as read
};

// ALL_PROXY (else all_proxy) as a SOCKS5 proxy: a URL with scheme "socks5"
// or "socks5h", port 1080 when absent, user name and password from the URL.
// nullopt when the variable is empty, unparsable or names another scheme.
// `getenv` reads a variable ("" when unset).
std::optional<SocksProxy> SocksFromEnvironment(const std::function<std::string(std::string_view)>& getenv);

struct Options {
  BindSeams bind;
  // Reads the proxy variables; null: the process environment.
  std::function<std::string(std::string_view)> getenv;
};

// Installs the binding hook on `dialer` and returns its dial function,
// wrapped in a SOCKS5 dialer when the environment names one (destinations
// listed in NO_PROXY then go direct). The environment is read now. `logf` is
// accepted for the callers' symmetry and not used. Thread-safe.
net::DialFunc FromDialer(base::Logf logf, net::TcpDialer dialer, Options opts = {});

}  // namespace orvane::netns
