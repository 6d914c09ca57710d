/*
 * Applies a partial preference edit and registers its flat JSON shape. ApplyTo copies each field
 * whose flag is true from the embedded Prefs into a target record and leaves every other field
 * alone. The codec table embeds Prefs, so its members sit at the top level, and the flags follow.
 * Making another Prefs field editable takes a flag, a line in ApplyTo and an entry in the table.
 */
#include "ipn/masked_prefs.h"

#include "types/jsoncodec/record.h"

namespace orvane::ipn {

void MaskedPrefs::ApplyTo(ipn::Prefs& p) const {
  // Persist has no flag, so ApplyTo never changes p.Persist.
  const ipn::Prefs& n = Prefs;
  // For example, with only HostnameSet true, `p` gains the edit's Hostname and keeps every other
  // value, even where the edit holds zeros.
  if (ControlURLSet) p.ControlURL = n.ControlURL;
  if (RouteAllSet) p.RouteAll = n.RouteAll;
  if (AllowSingleHostsSet) p.AllowSingleHosts = n.AllowSingleHosts;
  if (ExitNodeIDSet) p.ExitNodeID = n.ExitNodeID;
  if (ExitNodeIPSet) p.ExitNodeIP = n.ExitNodeIP;
  if (ExitNodeAllowLANAccessSet) p.ExitNodeAllowLANAccess = n.ExitNodeAllowLANAccess;
  if (CorpDNSSet) p.CorpDNS = n.CorpDNS;
  if (RunSSHSet) p.RunSSH = n.RunSSH;
  if (WantRunningSet) p.WantRunning = n.WantRunning;
  if (LoggedOutSet) p.LoggedOut = n.LoggedOut;
  if (ShieldsUpSet) p.ShieldsUp = n.ShieldsUp;
  if (AdvertiseTagsSet) p.AdvertiseTags = n.AdvertiseTags;
  if (HostnameSet) p.Hostname = n.Hostname;
  if (NotepadURLsSet) p.NotepadURLs = n.NotepadURLs;
  if (ForceDaemonSet) p.ForceDaemon = n.ForceDaemon;
  if (EggSet) p.Egg = n.Egg;
  if (AdvertiseRoutesSet) p.AdvertiseRoutes = n.AdvertiseRoutes;
  if (NoSNATSet) p.NoSNAT = n.NoSNAT;
  if (NetfilterModeSet) p.NetfilterMode = n.NetfilterMode;
  if (OperatorUserSet) p.OperatorUser = n.OperatorUser;
  if (ProfileNameSet) p.ProfileName = n.ProfileName;
}

}  // namespace orvane::ipn

namespace orvane::jsoncodec {

const Type& TypeFor<ipn::MaskedPrefs>::Get() {
  using ipn::MaskedPrefs;
  static constexpr Field kFields[] = {
      Embedded<&MaskedPrefs::Prefs>(),
      Member<&MaskedPrefs::ControlURLSet>("ControlURLSet", kOmitEmpty),
      Member<&MaskedPrefs::RouteAllSet>("RouteAllSet", kOmitEmpty),
      Member<&MaskedPrefs::AllowSingleHostsSet>("AllowSingleHostsSet", kOmitEmpty),
      Member<&MaskedPrefs::ExitNodeIDSet>("ExitNodeIDSet", kOmitEmpty),
      Member<&MaskedPrefs::ExitNodeIPSet>("ExitNodeIPSet", kOmitEmpty),
      Member<&MaskedPrefs::ExitNodeAllowLANAccessSet>("ExitNodeAllowLANAccessSet", kOmitEmpty),
      Member<&MaskedPrefs::CorpDNSSet>("CorpDNSSet", kOmitEmpty),
      Member<&MaskedPrefs::RunSSHSet>("RunSSHSet", kOmitEmpty),
      Member<&MaskedPrefs::WantRunningSet>("WantRunningSet", kOmitEmpty),
      Member<&MaskedPrefs::LoggedOutSet>("LoggedOutSet", kOmitEmpty),
      Member<&MaskedPrefs::ShieldsUpSet>("ShieldsUpSet", kOmitEmpty),
      Member<&MaskedPrefs::AdvertiseTagsSet>("AdvertiseTagsSet", kOmitEmpty),
      Member<&MaskedPrefs::HostnameSet>("HostnameSet", kOmitEmpty),
      Member<&MaskedPrefs::NotepadURLsSet>("NotepadURLsSet", kOmitEmpty),
      Member<&MaskedPrefs::ForceDaemonSet>("ForceDaemonSet", kOmitEmpty),
      Member<&MaskedPrefs::EggSet>("EggSet", kOmitEmpty),
      Member<&MaskedPrefs::AdvertiseRoutesSet>("AdvertiseRoutesSet", kOmitEmpty),
      Member<&MaskedPrefs::NoSNATSet>("NoSNATSet", kOmitEmpty),
      Member<&MaskedPrefs::NetfilterModeSet>("NetfilterModeSet", kOmitEmpty),
      Member<&MaskedPrefs::OperatorUserSet>("OperatorUserSet", kOmitEmpty),
      Member<&MaskedPrefs::ProfileNameSet>("ProfileNameSet", kOmitEmpty),
  };
  static constexpr Type kType = RecordType<MaskedPrefs>(MaskedPrefs::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
