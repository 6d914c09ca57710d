// A realistic notification as the daemon writes it when a watch starts:
// state, preferences and a network map of `peers` peers, with the members
// the tray program ignores (endpoints, relay and host details, the relay map,
// packet filters, DNS settings ...). About 1.3 KB per peer. The same `peers`
// always gives the same bytes.
#pragma once

#include <string>

namespace orvane::fixture {

std::string MakeNotifyJson(int peers);

}  // namespace orvane::fixture
