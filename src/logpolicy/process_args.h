// The running program's argument vector, for the start-up line.
#pragma once

#include <string>
#include <vector>

namespace orvane::logpolicy {

// The arguments as the system holds them (UTF-8), the program first; empty
// when they cannot be read. Any thread.
std::vector<std::string> ProcessArgs();

}  // namespace orvane::logpolicy
