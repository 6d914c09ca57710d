// The operating system's resolver as a lookup function.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "types/netip/addr.h"

namespace orvane::dnscache {

// Looks up a host name: (context, host) -> addresses in answer order.
using LookupFunc =
    std::function<base::Result<std::vector<netip::Addr>>(const base::Context& ctx, std::string_view host)>;

// Every IPv4 and IPv6 address the system resolver gives for host, in its
// order. Errors read "lookup <host>: <reason>". The system call cannot be
// interrupted; ctx is checked before and after it. Thread-safe.
[[nodiscard]] base::Result<std::vector<netip::Addr>> SystemLookup(const base::Context& ctx, std::string_view host);

}  // namespace orvane::dnscache
