/*
 * Registers EngineStatus with the JSON codec: RBytes, WBytes and NumLive, each always written, in
 * this order.
 */
#include "ipn/engine_status.h"

#include "types/jsoncodec/record.h"

namespace orvane::jsoncodec {

const Type& TypeFor<ipn::EngineStatus>::Get() {
  using ipn::EngineStatus;
  static constexpr Field kFields[] = {
      Member<&EngineStatus::RBytes>("RBytes"),
      Member<&EngineStatus::WBytes>("WBytes"),
      Member<&EngineStatus::NumLive>("NumLive"),
  };
  static constexpr Type kType = RecordType<EngineStatus>(EngineStatus::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
