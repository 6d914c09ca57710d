/*
 * Reports zbarimg as never available and fails each decode as unsupported, so decoding tests skip.
 */
#include "zbar.h"

namespace orvane::qrcode::testing {

bool ZbarAvailable() { return false; }

base::Result<std::string> ZbarDecode(const ModuleGrid&, int, bool) {
  return base::Fail(base::Error("zbarimg is not run in the Windows build", base::ErrorKind::kUnsupported));
}

}  // namespace orvane::qrcode::testing
