/*
 * Takes a path's last element by trimming trailing '\' or '/' separators and scanning back to the
 * previous one.
 */
#include "version/executable.h"

namespace orvane::version {

std::string_view BaseName(std::string_view path) {
  if (path.empty()) return ".";
  auto is_sep = [](char c) { return c == '\\' || c == '/'; };
  size_t end = path.size();
  while (end > 0 && is_sep(path[end - 1])) --end;
  // A path of only separators gives its first character, such as "/" for "//".
  if (end == 0) return path.substr(0, 1);
  size_t start = end;
  while (start > 0 && !is_sep(path[start - 1])) --start;
  return path.substr(start, end - start);
}

}  // namespace orvane::version
