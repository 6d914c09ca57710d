/*
 * Reads the upload target from the environment, then the registry.
 */
#include "logpolicy/log_target.h"

#include "envknob/env.h"
#include "util/winutil/registry.h"

namespace orvane::logpolicy {

std::string ComputeLogTarget() {
  if (auto v = envknob::LookupEnv("OV_LOG_TARGET")) return *v;
  return winutil::GetRegString("LogTarget", "");
}

std::string getLogTarget() {
  // Computed once, on the first call; later changes are not seen.
  static const std::string target = ComputeLogTarget();
  return target;
}

}  // namespace orvane::logpolicy
