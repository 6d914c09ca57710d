#include "version/build_info.h"

#include <cstddef>

// Defined by the object cmake/buildinfo.cmake generates for each executable.
extern "C" {
extern const unsigned char orvane_buildinfo_block[];
extern const std::size_t orvane_buildinfo_block_size;
extern const char orvane_version_short_stamp[];
extern const char orvane_version_long_stamp[];
extern const char orvane_version_base[];
}

namespace orvane::version {
namespace {

constexpr size_t kMarkerLen = 16;

// The value of the first "build\t<key>=<value>" line for key.
std::string_view BuildSetting(std::string_view block, std::string_view key) {
  while (!block.empty()) {
    size_t nl = block.find('\n');
    std::string_view line = block.substr(0, nl);
    block = nl == std::string_view::npos ? std::string_view() : block.substr(nl + 1);
    constexpr std::string_view kPrefix = "build\t";
    if (!line.starts_with(kPrefix)) continue;
    line.remove_prefix(kPrefix.size());
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || line.substr(0, eq) != key) continue;
    return line.substr(eq + 1);
  }
  return {};
}

}  // namespace

EmbeddedInfo ParseEmbeddedInfo(std::string_view block) {
  EmbeddedInfo info;
  info.commit = std::string(BuildSetting(block, "vcs.revision"));
  std::string_view time = BuildSetting(block, "vcs.time");
  // Only a full "YYYY-MM-DD" prefix makes a date; a shorter text would give
  // a date that sorts wrongly against real ones.
  if (time.size() >= 10) {
    for (char c : time.substr(0, 10)) {
      if (c != '-') info.commitDate.push_back(c);
    }
  }
  info.dirty = BuildSetting(block, "vcs.modified") == "true";
  info.valid = !info.commit.empty() && !info.commitDate.empty();
  return info;
}

Stamps LinkedStamps() {
  return Stamps{orvane_version_short_stamp, orvane_version_long_stamp, orvane_version_base};
}

std::string_view LinkedBlock() {
  // The linked array holds the markers around the text.
  const char* all = reinterpret_cast<const char*>(orvane_buildinfo_block);
  size_t n = orvane_buildinfo_block_size;
  if (n < 2 * kMarkerLen) return {};
  return std::string_view(all + kMarkerLen, n - 2 * kMarkerLen);
}

}  // namespace orvane::version
