// Bootstrap DNS: when the system resolver cannot resolve a name, ask the
// relay servers of the built-in relay map, reached by their fixed addresses
// over HTTPS ("/bootstrap-dns?q=<name>"), for the addresses they know.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "net/conn/conn.h"
#include "net/http/proxy.h"
#include "net/tlsdial/tlsdial.h"
#include "types/netip/addr.h"

namespace orvane::dnsfallback {

using namespace std::chrono_literals;

// Candidates tried per lookup, at most.
inline constexpr size_t kMaxCandidates = 6;
// Limit of one relay query.
inline constexpr auto kQueryLimit = 3s;
// Largest answer body read from a relay.
inline constexpr size_t kMaxAnswerBytes = 1 << 20;

// Where and how the relays are reached; the defaults are the product's.
struct Options {
  // Relay map JSON; empty: BuiltinRelayMapJSON(). A map that does not parse
  // ends the process (it is compiled in).
  std::string relay_map_json;
  // Port of the relays' HTTPS service.
  std::string port = "443";
  // Socket dial to the relay address; null: a TCP dialer with 30-second
  // keep-alive.
  net::DialFunc dial;
  // Proxy selection; null: the environment's proxy variables.
  net::http::ProxyFunc proxy;
  // Certificate policy; null: tlsdial's process policy.
  std::shared_ptr<tlsdial::Policy> tls;
  // Shuffle candidates and answers (off only in tests that check order).
  bool shuffle = true;
  base::Clock* clock = nullptr;
};

using LookupFunc =
    std::function<base::Result<std::vector<netip::Addr>>(const base::Context& ctx, std::string_view host)>;

// One lookup: an IP literal is returned alone; otherwise up to six
// candidates (IPv4 and IPv6 alternating, each list shuffled) are asked in
// turn, each failure logged, until one knows the name. Errors:
// "no DNS fallback options for %q", "no DNS fallback candidates remain for
// %q", or ctx's error. Runs on the caller's thread.
[[nodiscard]] base::Result<std::vector<netip::Addr>> Lookup(const base::Context& ctx, std::string_view host,
                                                            const base::Logf& logf, const Options& opts = {});

// Lookup bound to a log function and options.
LookupFunc MakeLookupFunc(base::Logf logf, Options opts = {});

// Reads a relay's answer body: a JSON object of DNS name -> list of address
// texts. Errors start "decoding bootstrap DNS answer: ".
[[nodiscard]] base::Result<std::map<std::string, std::vector<std::string>>> ParseRelayAnswer(std::string_view body);

// The answer of one relay: DNS name -> address texts. Non-200 answers fail
// with the status line text ("404 Not Found").
[[nodiscard]] base::Result<std::map<std::string, std::vector<std::string>>> QueryRelay(
    const base::Context& ctx, const std::string& host_name, const netip::Addr& addr, std::string_view name,
    const Options& opts);

}  // namespace orvane::dnsfallback
