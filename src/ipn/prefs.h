// The daemon's preferences for the current profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "types/jsoncodec/type.h"
#include "types/netip/addr.h"
#include "types/netip/prefix.h"
#include "types/netmap/ids.h"
#include "types/persist/persist.h"

namespace orvane::ipn {

// How the daemon edits the host firewall (unused by the tray program).
enum class NetfilterMode : int32_t { Off = 0, NoDivert = 1, On = 2 };
constexpr std::string_view FormatTypeName(const NetfilterMode*) { return "preftype.NetfilterMode"; }

// Fields in JSON order; the member name is the field name except where noted.
// Copies are deep (plain value semantics).
struct Prefs {
  static constexpr std::string_view kGoTypeName = "ipn.Prefs";

  std::string ControlURL;                          // empty: the default control URL
  bool RouteAll = false;
  bool AllowSingleHosts = false;
  netmap::StableNodeID ExitNodeID;                 // empty: no exit node
  netip::Addr ExitNodeIP;                          // zero Addr, written "": none
  bool ExitNodeAllowLANAccess = false;
  bool CorpDNS = false;
  bool RunSSH = false;
  bool WantRunning = false;
  bool LoggedOut = false;
  bool ShieldsUp = false;
  std::vector<std::string> AdvertiseTags;
  std::string Hostname;
  bool NotepadURLs = false;
  bool ForceDaemon = false;                        // left out when false
  bool Egg = false;                                // left out when false
  std::vector<netip::Prefix> AdvertiseRoutes;
  bool NoSNAT = false;
  ipn::NetfilterMode NetfilterMode = ipn::NetfilterMode::Off;
  std::string OperatorUser;                        // left out when empty
  std::string ProfileName;                         // left out when empty
  std::optional<persist::Persist> Persist;         // member "Config"; null when absent

  // An empty ControlURL, or the default control URL or the legacy login URL,
  // yields the default control URL; any other value is returned unchanged.
  std::string ControlURLOrDefault() const;
  // The machines page of the administration site: the legacy login URL's
  // for the vendor's server, else the custom server's; "/admin/machines" appended.
  std::string AdminPageURL() const;
  // AdvertiseRoutes holds both 0.0.0.0/0 and ::/0.
  bool AdvertisesExitNode() const;
  // Drops every prefix of length 0 from AdvertiseRoutes (others keep their
  // order); when `on`, appends 0.0.0.0/0 then ::/0.
  void SetAdvertiseExitNode(bool on);

  // Every field but Egg; ExitNodeIP as an address, lists element-wise,
  // Persist field by field (key material in constant time).
  [[nodiscard]] bool Equals(const Prefs& other) const;
  Prefs Clone() const { return *this; }
};

// Equals for possibly absent records: two absent ones are equal, an absent
// and a present one are not.
[[nodiscard]] bool PrefsEqual(const Prefs* a, const Prefs* b);

}  // namespace orvane::ipn

namespace orvane::jsoncodec {
template <>
struct TypeFor<ipn::Prefs> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
