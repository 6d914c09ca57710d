/*
 * Registers ClientVersion with the JSON codec under its kGoTypeName: five members in this order,
 * each left out when it holds its zero value.
 */
#include "ipn/client_version.h"

#include "types/jsoncodec/record.h"

namespace orvane::jsoncodec {

const Type& TypeFor<ipn::ClientVersion>::Get() {
  using ipn::ClientVersion;
  static constexpr Field kFields[] = {
      Member<&ClientVersion::RunningLatest>("RunningLatest", kOmitEmpty),
      Member<&ClientVersion::LatestVersion>("LatestVersion", kOmitEmpty),
      Member<&ClientVersion::Notify>("Notify", kOmitEmpty),
      Member<&ClientVersion::NotifyURL>("NotifyURL", kOmitEmpty),
      Member<&ClientVersion::NotifyText>("NotifyText", kOmitEmpty),
  };
  static constexpr Type kType = RecordType<ClientVersion>(ClientVersion::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
