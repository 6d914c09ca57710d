#include "types/persist/persist.h"

#include "types/jsoncodec/record.h"

namespace orvane::persist {

bool Persist::Equals(const Persist& other) const {
  // Evaluate both so the time taken does not depend on which field differs.
  bool same_key = PrivateNodeKey.Equal(other.PrivateNodeKey);
  bool same_login = LoginName == other.LoginName;
  return same_key & same_login;
}

}  // namespace orvane::persist

namespace orvane::jsoncodec {

const Type& TypeFor<persist::Persist>::Get() {
  static constexpr Field kFields[] = {
      Member<&persist::Persist::PrivateNodeKey>("PrivateNodeKey"),
      Member<&persist::Persist::LoginName>("LoginName"),
  };
  static constexpr Type kType = RecordType<persist::Persist>(persist::Persist::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
