// The configured log target: an upload server other than the vendor's.
#pragma once

#include <string>

namespace orvane::logpolicy {

// OV_LOG_TARGET when the variable exists (even empty), else the registry
// value "LogTarget" of the product's settings key, "" when absent. Worked
// out on the first call and kept for the life of the process. Any thread.
std::string getLogTarget();

// The same, computed now (not kept).
std::string ComputeLogTarget();

}  // namespace orvane::logpolicy
