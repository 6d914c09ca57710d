/*
 * Reads the argument vector from /proc/self/cmdline, where NUL bytes separate the arguments.
 */
#include <fstream>
#include <iterator>

#include "logpolicy/process_args.h"

namespace orvane::logpolicy {

std::vector<std::string> ProcessArgs() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  // An unreadable file yields no arguments; "a\0\0b\0" yields a, an empty argument, then b.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace orvane::logpolicy
