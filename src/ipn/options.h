// The body of a start request.
#pragma once

#include <optional>
#include <string>

#include "ipn/prefs.h"
#include "types/jsoncodec/type.h"

namespace orvane::ipn {

// Members in order: "FrontendLogID", "Prefs", "UpdatePrefs", "AuthKey".
struct Options {
  static constexpr std::string_view kGoTypeName = "ipn.Options";

  std::string FrontendLogID;               // the tray program's public log ID
  std::optional<ipn::Prefs> Prefs;         // null when absent
  std::optional<ipn::Prefs> UpdatePrefs;   // null when absent
  std::string AuthKey;
};

}  // namespace orvane::ipn

namespace orvane::jsoncodec {
template <>
struct TypeFor<ipn::Options> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
