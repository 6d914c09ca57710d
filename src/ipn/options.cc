/*
 * Registers the start-request body with the JSON codec: four members, each always written, so an
 * absent Prefs or UpdatePrefs appears as null.
 */
#include "ipn/options.h"

#include "types/jsoncodec/record.h"

namespace orvane::jsoncodec {

const Type& TypeFor<ipn::Options>::Get() {
  using ipn::Options;
  static constexpr Field kFields[] = {
      Member<&Options::FrontendLogID>("FrontendLogID"),
      Member<&Options::Prefs>("Prefs"),
      Member<&Options::UpdatePrefs>("UpdatePrefs"),
      Member<&Options::AuthKey>("AuthKey"),
  };
  static constexpr Type kType = RecordType<Options>(Options::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
