#include "base/win/windows_lean.h"

// RtlGenRandom: advapi32's entry into the system's random source, which every
// program has loaded already (BCryptGenRandom would load the provider DLL).
#include <ntsecapi.h>

#include "base/format.h"
#include "types/logid/crypto.h"

namespace orvane::logid::internal {

base::Error FillRandom(std::span<uint8_t> out) {
  // The call takes at most ULONG bytes; IDs are 32.
  if (!RtlGenRandom(out.data(), static_cast<ULONG>(out.size()))) {
    const DWORD err = ::GetLastError();
    return base::Error::FromOs(base::Sprintf("RtlGenRandom: error %d", err), err);
  }
  return {};
}

}  // namespace orvane::logid::internal
