/*
 * Describes UserProfile to the JSON codec as four stored members plus a "Roles" member taken from
 * AlwaysEmptyListType, with no field behind it.
 */
#include "types/netmap/user_profile.h"

#include "types/jsoncodec/record.h"

namespace orvane::jsoncodec {

const Type& TypeFor<netmap::UserProfile>::Get() {
  using netmap::UserProfile;
  static constexpr Field kFields[] = {
      Member<&UserProfile::ID>("ID"),
      Member<&UserProfile::LoginName>("LoginName"),
      Member<&UserProfile::DisplayName>("DisplayName"),
      Member<&UserProfile::ProfilePicURL>("ProfilePicURL"),
      Constant<&AlwaysEmptyListType>("Roles"),
  };
  static constexpr Type kType = RecordType<UserProfile>(UserProfile::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
