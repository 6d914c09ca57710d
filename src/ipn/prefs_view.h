// A read-only view of one Prefs record that nobody changes any more, shared
// by everything that reads the cached preferences. Copying a view copies the
// reference; AsStruct() makes an independent deep copy.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ipn/prefs.h"

namespace orvane::ipn {

class PrefsView {
 public:
  static constexpr std::string_view kGoTypeName = "ipn.PrefsView";

  PrefsView() = default;  // empty: no preferences
  explicit PrefsView(std::shared_ptr<const Prefs> p) : p_(std::move(p)) {}
  // A view of a copy of `p`.
  static PrefsView Of(Prefs p) { return PrefsView(std::make_shared<const Prefs>(std::move(p))); }

  bool Valid() const { return p_ != nullptr; }
  // A deep copy; none for an empty view.
  std::optional<Prefs> AsStruct() const;
  // The shared record; null for an empty view.
  const std::shared_ptr<const Prefs>& ptr() const { return p_; }

  // Read accessors; an empty view reads as zero values.
  const std::string& ControlURL() const { return get().ControlURL; }
  bool RouteAll() const { return get().RouteAll; }
  bool AllowSingleHosts() const { return get().AllowSingleHosts; }
  const netmap::StableNodeID& ExitNodeID() const { return get().ExitNodeID; }
  const netip::Addr& ExitNodeIP() const { return get().ExitNodeIP; }
  bool ExitNodeAllowLANAccess() const { return get().ExitNodeAllowLANAccess; }
  bool CorpDNS() const { return get().CorpDNS; }
  bool RunSSH() const { return get().RunSSH; }
  bool WantRunning() const { return get().WantRunning; }
  bool LoggedOut() const { return get().LoggedOut; }
  bool ShieldsUp() const { return get().ShieldsUp; }
  const std::vector<std::string>& AdvertiseTags() const { return get().AdvertiseTags; }
  const std::string& Hostname() const { return get().Hostname; }
  bool NotepadURLs() const { return get().NotepadURLs; }
  bool ForceDaemon() const { return get().ForceDaemon; }
  bool Egg() const { return get().Egg; }
  const std::vector<netip::Prefix>& AdvertiseRoutes() const { return get().AdvertiseRoutes; }
  bool NoSNAT() const { return get().NoSNAT; }
  ipn::NetfilterMode NetfilterMode() const { return get().NetfilterMode; }
  const std::string& OperatorUser() const { return get().OperatorUser; }
  const std::string& ProfileName() const { return get().ProfileName; }
  const std::optional<persist::Persist>& Persist() const { return get().Persist; }

  std::string ControlURLOrDefault() const { return get().ControlURLOrDefault(); }
  std::string AdminPageURL() const { return get().AdminPageURL(); }
  // False for an empty view.
  bool AdvertisesExitNode() const { return p_ && p_->AdvertisesExitNode(); }
  // As PrefsEqual of the two records (empty views are absent records).
  [[nodiscard]] bool Equals(const PrefsView& other) const;

  // Decodes a Prefs object into this view. Fails with "already initialized"
  // when the view already refers to a record; an empty input leaves the view
  // empty. On error the view is unchanged.
  [[nodiscard]] base::Error UnmarshalJSON(std::string_view json);

 private:
  const Prefs& get() const;
  std::shared_ptr<const Prefs> p_;
};

}  // namespace orvane::ipn

namespace orvane::jsoncodec {
// Exactly the Prefs object; decoding into a valid view fails with "already initialized".
template <>
struct TypeFor<ipn::PrefsView> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
