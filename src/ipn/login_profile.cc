/*
 * Registers LoginProfile with the JSON codec: seven members in declaration order, each always
 * written; UserProfile and NodeID are encoded by their own types' entries.
 */
#include "ipn/login_profile.h"

#include "types/jsoncodec/record.h"

namespace orvane::jsoncodec {

const Type& TypeFor<ipn::LoginProfile>::Get() {
  using ipn::LoginProfile;
  static constexpr Field kFields[] = {
      Member<&LoginProfile::ID>("ID"),
      Member<&LoginProfile::Name>("Name"),
      Member<&LoginProfile::Key>("Key"),
      Member<&LoginProfile::UserProfile>("UserProfile"),
      Member<&LoginProfile::NodeID>("NodeID"),
      Member<&LoginProfile::LocalUserID>("LocalUserID"),
      Member<&LoginProfile::ControlURL>("ControlURL"),
  };
  static constexpr Type kType = RecordType<LoginProfile>(LoginProfile::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
