// The login record of a profile (member "Config" of the preferences). The
// tray program reads the login name; the node key is kept so that two records
// compare field by field, in constant time for the key.
#pragma once

#include <string>

#include "types/jsoncodec/type.h"
#include "types/key/node_private.h"

namespace orvane::persist {

struct Persist {
  static constexpr std::string_view kGoTypeName = "persist.Persist";

  key::NodePrivate PrivateNodeKey;  // "PrivateNodeKey"
  std::string LoginName;            // "LoginName"

  // Field by field; the key in constant time.
  [[nodiscard]] bool Equals(const Persist& other) const;
};

}  // namespace orvane::persist

namespace orvane::jsoncodec {
// {"PrivateNodeKey": "privkey:...", "LoginName": "..."}; other members ignored.
template <>
struct TypeFor<persist::Persist> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
