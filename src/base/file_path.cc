/*
 * Converts between UTF-8 text and filesystem paths through char8_t strings, with no locale or code
 * page in between.
 */
#include "base/file_path.h"

namespace orvane::base {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace orvane::base
