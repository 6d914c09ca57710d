/*
 * Finds a verbosity marker in a plain-text line and strips it, returning the level and the new
 * text; lines starting with "{" are left alone.
 */
#include "logvane/level.h"

namespace orvane::logvane {
namespace {

constexpr std::string_view kV1 = "[v1] ";
constexpr std::string_view kV2 = "[v2] ";
constexpr std::string_view kJsonMarker{"[v\0JSON]", 8};

std::string RemoveAll(std::string_view s, std::string_view marker) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (true) {
    size_t at = s.find(marker, pos);
    if (at == std::string_view::npos) break;
    out.append(s.substr(pos, at - pos));
    pos = at + marker.size();
  }
  out.append(s.substr(pos));
  return out;
}

}  // namespace

LeveledLine ParseAndRemoveLogLevel(std::string_view line) {
  LeveledLine r;
  r.line = line;
  // Without "[v" no marker can be present, so the line is returned uncopied.
  if (line.starts_with('{') || line.find("[v") == std::string_view::npos) return r;
  // [v1] wins over [v2], and every copy is removed: "a [v1] b [v1] c" becomes "a b c".
  if (line.find(kV1) != std::string_view::npos) {
    r.level = 1;
    r.storage = RemoveAll(line, kV1);
    r.line = r.storage;
    return r;
  }
  if (line.find(kV2) != std::string_view::npos) {
    r.level = 2;
    r.storage = RemoveAll(line, kV2);
    r.line = r.storage;
    return r;
  }
  size_t at = line.find(kJsonMarker);
  if (at != std::string_view::npos) {
    std::string_view rest = line.substr(at + kJsonMarker.size());
    // At least one byte must follow the digit; "[v\0JSON]2{}" gives level 2 and line "{}".
    if (rest.size() >= 2 && rest[0] >= '0' && rest[0] <= '9') {
      r.level = rest[0] - '0';
      r.line = rest.substr(1);
    }
  }
  return r;
}

}  // namespace orvane::logvane
