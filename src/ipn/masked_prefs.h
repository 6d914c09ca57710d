// A partial edit of the preferences: a complete Prefs plus one flag per field
// (Persist has none). A flag says that its field carries a new value; the
// daemon changes exactly the flagged fields.
//
// JSON: one flat object with the Prefs members first (their order and rules,
// unedited fields at zero value, "Config": null), then the flags in the order
// below, each written only when true.
#pragma once

#include "ipn/prefs.h"
#include "types/jsoncodec/type.h"

namespace orvane::ipn {

struct MaskedPrefs {
  static constexpr std::string_view kGoTypeName = "ipn.MaskedPrefs";

  ipn::Prefs Prefs;  // embedded

  bool ControlURLSet = false;
  bool RouteAllSet = false;
  bool AllowSingleHostsSet = false;
  bool ExitNodeIDSet = false;
  bool ExitNodeIPSet = false;
  bool ExitNodeAllowLANAccessSet = false;
  bool CorpDNSSet = false;
  bool RunSSHSet = false;
  bool WantRunningSet = false;
  bool LoggedOutSet = false;
  bool ShieldsUpSet = false;
  bool AdvertiseTagsSet = false;
  bool HostnameSet = false;
  bool NotepadURLsSet = false;
  bool ForceDaemonSet = false;
  bool EggSet = false;
  bool AdvertiseRoutesSet = false;
  bool NoSNATSet = false;
  bool NetfilterModeSet = false;
  bool OperatorUserSet = false;
  bool ProfileNameSet = false;

  // Copies every flagged field of this edit into `p`; other fields stay.
  void ApplyTo(ipn::Prefs& p) const;

  bool operator==(const MaskedPrefs&) const = delete;  // compare Prefs with Equals
};

}  // namespace orvane::ipn

namespace orvane::jsoncodec {
template <>
struct TypeFor<ipn::MaskedPrefs> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
