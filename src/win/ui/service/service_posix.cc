// Scripted stand-in for the headless build: there is no service manager, so
// the state comes from the test's environment.
#include <cstdlib>

#include "win/ui/service/service.h"

namespace orvane::ui {
namespace {

constexpr const char* kStateVariable = "ORVANE_TEST_SERVICE_STATE";

}  // namespace

serviceState getServiceState(const base::Logf&) {
  const char* state = std::getenv(kStateVariable);
  if (state == nullptr) return serviceState(kServiceNotExist);
  return serviceState(state);
}

base::Error StartService() {
  if (std::getenv(kStateVariable) == nullptr) {
    return base::Error("service control is not available on this platform",
                       base::ErrorKind::kUnsupported);
  }
  return {};
}

}  // namespace orvane::ui
