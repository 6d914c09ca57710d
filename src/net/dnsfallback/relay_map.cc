/*
 * Turns relay-map JSON into a RelayMap with boost::json. Malformed text or a top level that is not
 * an object fails the parse. The Text and Int helpers read fields leniently, giving an empty
 * string or zero when a key is missing or holds another type.
 */
#include "net/dnsfallback/relay_map.h"

#include <boost/json.hpp>

#include "base/format.h"

namespace orvane::dnsfallback {
namespace {

namespace json = boost::json;

std::string Text(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_string()) return {};
  return std::string(it->value().get_string());
}

int Int(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_number()) return 0;
  auto n = it->value().to_number<int64_t>();
  return static_cast<int>(n);
}

}  // namespace

base::Result<RelayMap> ParseRelayMap(std::string_view text) {
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec) return base::Fail(base::Errorf("relay map: %s", ec.message()));
  if (!v.is_object()) return base::Fail(base::Error("relay map: not an object"));
  RelayMap m;
  auto regions = v.as_object().find("Regions");
  // A missing or non-object "Regions" member is not an error: the result is an empty map.
  if (regions == v.as_object().end() || !regions->value().is_object()) return m;
  for (const auto& [id, rv] : regions->value().as_object()) {
    if (!rv.is_object()) return base::Fail(base::Errorf("relay map: region %s is not an object", std::string(id)));
    const auto& ro = rv.as_object();
    RelayRegion r{Int(ro, "RegionID"), Text(ro, "RegionCode"), Text(ro, "RegionName"), {}};
    if (auto nodes = ro.find("Nodes"); nodes != ro.end() && nodes->value().is_array()) {
      for (const auto& nv : nodes->value().as_array()) {
        // A non-object node is skipped, while a non-object region fails the whole parse.
        if (!nv.is_object()) continue;
        const auto& no = nv.as_object();
        r.Nodes.push_back({Text(no, "Name"), Int(no, "RegionID"), Text(no, "HostName"), Text(no, "IPv4"),
                           Text(no, "IPv6")});
      }
    }
    // Regions are keyed by the RegionID member, not by the JSON key. A missing RegionID gives 0,
    // and a repeated one overwrites the earlier region.
    m.Regions[r.RegionID] = std::move(r);
  }
  return m;
}

}  // namespace orvane::dnsfallback
