/*
 * Resolves a host with the platform resolver and turns each returned address text into a netip
 * address, dropping any zone suffix and skipping texts that do not split or parse. ctx is only
 * checked before and after the blocking call.
 */
#include "net/dnscache/system_lookup.h"

#include <string>

#include "net/conn/addr.h"
#include "net/conn/tcp_socket.h"

namespace orvane::dnscache {

base::Result<std::vector<netip::Addr>> SystemLookup(const base::Context& ctx, std::string_view host) {
  if (auto e = ctx.Err()) return base::Fail(e);
#ifdef _WIN32
  net::internal::InitWinsock();
#endif
  auto found = net::internal::Resolve(std::string(host), "0", 0);
  if (!found) return base::Fail(found.error());
  // A ctx that ended during the call discards whatever the call found.
  if (auto e = ctx.Err()) return base::Fail(e);
  std::vector<netip::Addr> out;
  for (const auto& sa : *found) {
    auto hp = net::SplitHostPort(sa.text);
    if (!hp) continue;
    // Zones (link-local IPv6) are not kept: the uploads never dial them.
    std::string ip = hp->host.substr(0, hp->host.find('%'));
    if (auto a = netip::ParseAddr(ip)) out.push_back(*a);
  }
  return out;
}

}  // namespace orvane::dnscache
