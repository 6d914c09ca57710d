#include "win/ui/updates/updates.h"

namespace orvane::ui {

// The Linux build stands in for an x64 Windows that is not emulating.
std::string nativeArch() { return archFromMachines(false, 0, 0); }

}  // namespace orvane::ui
