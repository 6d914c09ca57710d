/*
 * Helpers of the preferences record and its JSON table. They resolve the control and admin URLs,
 * switch exit-node advertisement through the two default routes, and compare records field by
 * field, including records that may be absent. The table writes Persist under the member name
 * "Config".
 */
#include "ipn/prefs.h"

#include <algorithm>

#include "ipn/control_url.h"
#include "types/jsoncodec/record.h"

namespace orvane::ipn {

std::string Prefs::ControlURLOrDefault() const {
  // A self-hosted server's URL is returned as given, while an empty value and both vendor
  // addresses collapse to the default.
  if (ControlURL.empty() || ControlURL == kDefaultControlURL || ControlURL == kLegacyLoginURL) {
    return std::string(kDefaultControlURL);
  }
  return ControlURL;
}

std::string Prefs::AdminPageURL() const {
  std::string url = ControlURLOrDefault();
  // The vendor's admin pages still live at the older address.
  if (url == kDefaultControlURL || url == kLegacyLoginURL) url = kLegacyLoginURL;
  return url + "/admin/machines";
}

bool Prefs::AdvertisesExitNode() const {
  auto has = [this](const netip::Prefix& p) {
    return std::find(AdvertiseRoutes.begin(), AdvertiseRoutes.end(), p) != AdvertiseRoutes.end();
  };
  return has(netip::AllIPv4()) && has(netip::AllIPv6());
}

void Prefs::SetAdvertiseExitNode(bool on) {
  // Clearing every length-0 prefix first means repeated calls never add duplicates. Turning the
  // setting off removes both default routes wherever they sit.
  std::erase_if(AdvertiseRoutes, [](const netip::Prefix& p) { return p.bits() == 0; });
  if (on) {
    AdvertiseRoutes.push_back(netip::AllIPv4());
    AdvertiseRoutes.push_back(netip::AllIPv6());
  }
}

bool Prefs::Equals(const Prefs& o) const {
  // Both records must agree on whether Persist is present before *o.Persist is dereferenced.
  if (Persist.has_value() != o.Persist.has_value()) return false;
  if (Persist && !Persist->Equals(*o.Persist)) return false;
  // A field missing from this list goes unnoticed when records are compared, so a new Prefs field
  // belongs here too.
  return ControlURL == o.ControlURL && RouteAll == o.RouteAll && AllowSingleHosts == o.AllowSingleHosts &&
         ExitNodeID == o.ExitNodeID && ExitNodeIP == o.ExitNodeIP &&
         ExitNodeAllowLANAccess == o.ExitNodeAllowLANAccess && CorpDNS == o.CorpDNS && RunSSH == o.RunSSH &&
         WantRunning == o.WantRunning && LoggedOut == o.LoggedOut && ShieldsUp == o.ShieldsUp &&
         AdvertiseTags == o.AdvertiseTags && Hostname == o.Hostname && NotepadURLs == o.NotepadURLs &&
         ForceDaemon == o.ForceDaemon && AdvertiseRoutes == o.AdvertiseRoutes && NoSNAT == o.NoSNAT &&
         NetfilterMode == o.NetfilterMode && OperatorUser == o.OperatorUser && ProfileName == o.ProfileName;
}

bool PrefsEqual(const Prefs* a, const Prefs* b) {
  // With a null pointer, equality holds only when both pointers are null.
  if (!a || !b) return a == b;
  return a->Equals(*b);
}

}  // namespace orvane::ipn

namespace orvane::jsoncodec {

const Type& TypeFor<ipn::Prefs>::Get() {
  using ipn::Prefs;
  static constexpr Field kFields[] = {
      Member<&Prefs::ControlURL>("ControlURL"),
      Member<&Prefs::RouteAll>("RouteAll"),
      Member<&Prefs::AllowSingleHosts>("AllowSingleHosts"),
      Member<&Prefs::ExitNodeID>("ExitNodeID"),
      Member<&Prefs::ExitNodeIP>("ExitNodeIP"),
      Member<&Prefs::ExitNodeAllowLANAccess>("ExitNodeAllowLANAccess"),
      Member<&Prefs::CorpDNS>("CorpDNS"),
      Member<&Prefs::RunSSH>("RunSSH"),
      Member<&Prefs::WantRunning>("WantRunning"),
      Member<&Prefs::LoggedOut>("LoggedOut"),
      Member<&Prefs::ShieldsUp>("ShieldsUp"),
      Member<&Prefs::AdvertiseTags>("AdvertiseTags"),
      Member<&Prefs::Hostname>("Hostname"),
      Member<&Prefs::NotepadURLs>("NotepadURLs"),
      Member<&Prefs::ForceDaemon>("ForceDaemon", kOmitEmpty),
      Member<&Prefs::Egg>("Egg", kOmitEmpty),
      Member<&Prefs::AdvertiseRoutes>("AdvertiseRoutes"),
      Member<&Prefs::NoSNAT>("NoSNAT"),
      Member<&Prefs::NetfilterMode>("NetfilterMode"),
      Member<&Prefs::OperatorUser>("OperatorUser", kOmitEmpty),
      Member<&Prefs::ProfileName>("ProfileName", kOmitEmpty),
      Member<&Prefs::Persist>("Config"),
  };
  static constexpr Type kType = RecordType<Prefs>(Prefs::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
