/*
 * Lookup parses the relay map, gathers relay nodes with valid IPv4 and IPv6 addresses, shuffles
 * each list when asked and interleaves them up to kMaxCandidates, then queries the candidates in
 * turn through QueryRelay until one answer lists the host with at least one parsable address.
 * QueryRelay builds a one-off HTTPS client whose dialer sends connections for the relay's name to
 * its fixed address, fetches /bootstrap-dns under a per-query limit, and hands the body to
 * ParseRelayAnswer. MakeLookupFunc binds the log function and options so Lookup fits the
 * resolver's LookupFunc shape.
 */
#include "net/dnsfallback/dnsfallback.h"

#include <algorithm>
#include <random>

#include <boost/json.hpp>

#include "base/stdlog.h"
#include "net/conn/addr.h"
#include "net/conn/tcp_dialer.h"
#include "net/dnsfallback/relay_map.h"
#include "net/http/client.h"
#include "net/url/url.h"

namespace orvane::dnsfallback {
namespace {

struct Candidate {
  std::string host_name;
  netip::Addr ip;
};

template <typename T>
void Shuffle(std::vector<T>& v, bool on) {
  if (!on) return;
  std::random_device rd;
  std::mt19937 gen(rd());
  std::shuffle(v.begin(), v.end(), gen);
}

// Used only when Options.dial is null; every query builds a new dialer.
net::DialFunc DefaultDial() {
  net::TcpDialer d;
  d.keep_alive = std::chrono::seconds(30);
  return d.AsDialFunc();
}

}  // namespace

base::Result<std::map<std::string, std::vector<std::string>>> ParseRelayAnswer(std::string_view body) {
  boost::system::error_code ec;
  // Parsing with an error code rather than exceptions turns malformed JSON into a returned error.
  boost::json::value v = boost::json::parse(body, ec);
  if (ec) return base::Fail(base::Errorf("decoding bootstrap DNS answer: %s", ec.message()));
  if (!v.is_object()) return base::Fail(base::Error("decoding bootstrap DNS answer: not an object"));
  std::map<std::string, std::vector<std::string>> out;
  // Every value must be a list of strings; one bad entry fails the whole answer rather than being
  // skipped.
  for (const auto& [k, val] : v.as_object()) {
    if (!val.is_array()) return base::Fail(base::Error("decoding bootstrap DNS answer: value is not a list"));
    auto& list = out[std::string(k)];
    for (const auto& e : val.as_array()) {
      if (!e.is_string()) return base::Fail(base::Error("decoding bootstrap DNS answer: address is not a text"));
      list.emplace_back(e.get_string());
    }
  }
  return out;
}

base::Result<std::map<std::string, std::vector<std::string>>> QueryRelay(const base::Context& parent,
                                                                          const std::string& host_name,
                                                                          const netip::Addr& addr,
                                                                          std::string_view name,
                                                                          const Options& opts) {
  base::Clock& clock = opts.clock ? *opts.clock : base::RealClock();
  // The limit is layered on the parent, so whichever ends first, the parent or three seconds,
  // applies; the guard below cancels the derived context on every return path.
  auto [ctx, cancel] = base::Context::WithTimeout(parent, kQueryLimit, clock);
  struct CancelOnExit {
    base::CancelFunc c;
    ~CancelOnExit() { c(); }
  } on_exit{cancel};

  net::DialFunc dial = opts.dial ? opts.dial : DefaultDial();
  std::string relay = net::JoinHostPort(addr.String(), opts.port);
  std::string target = net::JoinHostPort(host_name, opts.port);
  net::http::ClientOptions co;
  // The relay is reached by its fixed address whatever the name resolves
  // to; a dial to anything else (a proxy) goes where it was asked.
  co.dial = [dial, relay, target](const base::Context& c, std::string_view network, std::string_view address) {
    // Only a dial to exactly host_name:port is redirected, with its network forced to tcp; a
    // proxied request dials the proxy's address and is left alone.
    if (address == target) return dial(c, "tcp", relay);
    return dial(c, network, address);
  };
  co.proxy = opts.proxy ? opts.proxy : net::http::ProxyFromEnvironment();
  auto policy = opts.tls ? opts.tls : tlsdial::Policy::Default();
  // TLS is set up for host_name, so the certificate is checked against the relay's name even
  // though the socket goes to its address.
  co.tls = policy->Config(host_name);
  // Redirects are not followed, so a 3xx answer fails the query with its status text.
  co.max_redirects = 0;
  net::http::Client client(std::move(co));

  std::string url = "https://" + target + "/bootstrap-dns?q=" + net::url::QueryEscape(name);
  // On port 443 the URL leaves the port out, which HTTPS implies.
  if (opts.port == "443") url = "https://" + host_name + "/bootstrap-dns?q=" + net::url::QueryEscape(name);
  auto resp = client.Get(ctx, url);
  if (!resp) return base::Fail(resp.error());
  if (resp->status_code != 200) {
    resp->body->Close();
    return base::Fail(base::Error(resp->status));
  }
  // Reading stops at kMaxAnswerBytes (1 MiB) under the same time limit, and the body is closed on
  // both paths.
  auto body = net::http::ReadAll(ctx, *resp->body, kMaxAnswerBytes);
  resp->body->Close();
  if (!body) return base::Fail(body.error());
  return ParseRelayAnswer(*body);
}

base::Result<std::vector<netip::Addr>> Lookup(const base::Context& ctx, std::string_view host,
                                              const base::Logf& logf, const Options& opts) {
  // An IP literal is returned as parsed, without reading the relay map.
  if (auto ip = netip::ParseAddr(host)) return std::vector<netip::Addr>{*ip};

  auto map = ParseRelayMap(opts.relay_map_json.empty() ? BuiltinRelayMapJSON() : opts.relay_map_json);
  if (!map) base::stdlog::Fatalf("%v", map.error());
  std::vector<Candidate> v4, v6;
  for (const auto& [id, region] : map->Regions) {
    for (const auto& n : region.Nodes) {
      // A node with both addresses lands in both lists; a text that parses as the wrong family is
      // dropped.
      if (auto a = netip::ParseAddr(n.IPv4); a && a->Is4()) v4.push_back({n.HostName, *a});
      if (auto a = netip::ParseAddr(n.IPv6); a && a->Is6()) v6.push_back({n.HostName, *a});
    }
  }
  Shuffle(v4, opts.shuffle);
  Shuffle(v6, opts.shuffle);
  std::vector<Candidate> picked;
  // Example: with 3 IPv4 and 5 IPv6 candidates, picking yields v4[0], v6[0], v4[1], v6[1], v4[2],
  // v6[2] and stops at six.
  for (size_t i = 0; picked.size() < kMaxCandidates && (i < v4.size() || i < v6.size()); i++) {
    if (i < v4.size()) picked.push_back(v4[i]);
    if (i < v6.size()) picked.push_back(v6[i]);
  }
  if (picked.empty()) return base::Fail(base::Errorf("no DNS fallback options for %q", host));

  for (const auto& c : picked) {
    // Checked before each candidate so an ended caller stops the loop instead of trying the rest.
    if (auto e = ctx.Err()) return base::Fail(e);
    std::string ip = c.ip.String();
    base::Log(logf, "trying bootstrapDNS(%q, %q) for %q ...", c.host_name, ip, host);
    auto answer = QueryRelay(ctx, c.host_name, c.ip, host, opts);
    if (!answer) {
      base::Log(logf, "bootstrapDNS(%q, %q) for %q error: %v", c.host_name, ip, host, answer.error());
      continue;
    }
    auto it = answer->find(std::string(host));
    // An answer without the host, or with only unparsable texts, moves on to the next candidate
    // without a log line.
    if (it == answer->end()) continue;
    std::vector<netip::Addr> addrs;
    for (const auto& t : it->second) {
      if (auto a = netip::ParseAddr(t)) addrs.push_back(*a);
    }
    if (addrs.empty()) continue;
    Shuffle(addrs, opts.shuffle);
    base::Log(logf, "bootstrapDNS(%q, %q) for %q = %v", c.host_name, ip, host, addrs);
    return addrs;
  }
  // After every candidate failed, an ended ctx is reported in preference to the generic error.
  if (auto e = ctx.Err()) return base::Fail(e);
  return base::Fail(base::Errorf("no DNS fallback candidates remain for %q", host));
}

LookupFunc MakeLookupFunc(base::Logf logf, Options opts) {
  // logf and opts are copied into the function, so later changes to the caller's values do not
  // reach it.
  return [logf = std::move(logf), opts = std::move(opts)](const base::Context& ctx, std::string_view host) {
    return Lookup(ctx, host, logf, opts);
  };
}

}  // namespace orvane::dnsfallback
