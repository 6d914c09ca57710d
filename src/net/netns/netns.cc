/*
 * Builds the dial function for the program's own connections. The TCP dialer gets the
 * interface-binding hook. When ALL_PROXY names a SOCKS5 proxy, the result is wrapped so that dials
 * go through it, while NO_PROXY entries go direct. The environment is read once, in FromDialer,
 * and the proxy and bypass list are shared by every later call.
 */
#include "net/netns/netns.h"

#include <memory>

#include "envknob/env.h"
#include "net/conn/addr.h"
#include "net/netns/per_host.h"
#include "net/url/url.h"

namespace orvane::netns {
namespace {

// The upper-case name is read first; an empty value, whether set or not, falls back to the
// lower-case one.
std::string EnvAny(const std::function<std::string(std::string_view)>& getenv, std::string_view upper,
                   std::string_view lower) {
  std::string v = getenv(upper);
  return v.empty() ? getenv(lower) : v;
}

}  // namespace

std::optional<SocksProxy> SocksFromEnvironment(const std::function<std::string(std::string_view)>& getenv) {
  std::string all = EnvAny(getenv, "ALL_PROXY", "all_proxy");
  if (all.empty()) return std::nullopt;
  auto u = net::url::Parse(all);
  if (!u || (u->scheme != "socks5" && u->scheme != "socks5h") || u->host.empty()) return std::nullopt;
  SocksProxy p;
  p.address = net::JoinHostPort(u->host, u->port.empty() ? std::string_view(kDefaultSocksPort) : u->port);
  // A user name or a password, even an empty one, turns on user/password authentication.
  if (!u->user.empty() || u->has_password) p.auth = SocksAuth{u->user, u->password};
  p.no_proxy = EnvAny(getenv, "NO_PROXY", "no_proxy");
  return p;
}

net::DialFunc FromDialer(base::Logf, net::TcpDialer dialer, Options opts) {
  dialer.control = MakeControl(opts.bind);
  // This direct dial also opens the connection to the proxy, so that connection is bound to the
  // physical interface too.
  net::DialFunc direct = dialer.AsDialFunc();
  if (!opts.getenv) opts.getenv = [](std::string_view name) { return envknob::Getenv(name); };
  auto socks = SocksFromEnvironment(opts.getenv);
  if (!socks) return direct;
  auto proxy = std::make_shared<Socks5Dialer>(socks->address, socks->auth, direct);
  if (socks->no_proxy.empty()) {
    return [proxy](const base::Context& ctx, std::string_view network, std::string_view address) {
      return proxy->Dial(ctx, network, address);
    };
  }
  auto bypass = std::make_shared<BypassList>(BypassList::Parse(socks->no_proxy));
  return [proxy, bypass, direct](const base::Context& ctx, std::string_view network,
                                 std::string_view address) -> base::Result<net::ConnPtr> {
    std::string host(address);
    // An address without a port is checked as given.
    if (auto hp = net::SplitHostPort(address)) host = hp->host;
    if (bypass->Bypass(host)) return direct(ctx, network, address);
    return proxy->Dial(ctx, network, address);
  };
}

}  // namespace orvane::netns
