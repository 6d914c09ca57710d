// Update news from the control server. Every member is left out of the JSON
// when zero.
#pragma once

#include <string>

#include "types/jsoncodec/type.h"

namespace orvane::ipn {

struct ClientVersion {
  static constexpr std::string_view kGoTypeName = "tailcfg.ClientVersion";

  bool RunningLatest = false;  // "RunningLatest"
  std::string LatestVersion;   // "LatestVersion"
  bool Notify = false;         // "Notify": the user should be told
  std::string NotifyURL;       // "NotifyURL"
  std::string NotifyText;      // "NotifyText"

  bool operator==(const ClientVersion&) const = default;
};

}  // namespace orvane::ipn

namespace orvane::jsoncodec {
template <>
struct TypeFor<ipn::ClientVersion> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
