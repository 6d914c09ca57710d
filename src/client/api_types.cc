/*
 * Registers JSON record descriptions for WaitingFile and FileTarget, mapping each member to its
 * wire name under the record's Go type name.
 */
#include "client/api_types.h"

#include "types/jsoncodec/record.h"

namespace orvane::jsoncodec {

// The fields and the type are constexpr statics, so the returned reference stays valid for the
// whole program.
const Type& TypeFor<client::WaitingFile>::Get() {
  static constexpr Field kFields[] = {
      Member<&client::WaitingFile::Name>("Name"),
      Member<&client::WaitingFile::Size>("Size"),
  };
  static constexpr Type kType = RecordType<client::WaitingFile>("apitype.WaitingFile", kFields);
  return kType;
}

const Type& TypeFor<client::FileTarget>::Get() {
  static constexpr Field kFields[] = {
      Member<&client::FileTarget::Node>("Node"),
      Member<&client::FileTarget::PeerAPIURL>("PeerAPIURL"),
  };
  static constexpr Type kType = RecordType<client::FileTarget>("apitype.FileTarget", kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
