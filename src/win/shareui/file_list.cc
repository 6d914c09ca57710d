/*
 * Splits at the last backslash or slash, so "C:\\dir/x.txt" shows as "x.txt". Each add keeps the
 * full path and its display name at the same index.
 */
#include "win/shareui/file_list.h"

namespace orvane::shareui {

std::string fileNamePart(std::string_view path) {
  const size_t sep = path.find_last_of("\\/");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

void FileList::Add(std::string_view path) {
  PathNames.emplace_back(path);
  Names.push_back(fileNamePart(path));
}

}  // namespace orvane::shareui
