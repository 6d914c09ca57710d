// The build information every executable carries about itself: the version
// stamps and the block of "key<TAB>value" lines recorded at build time (see
// cmake/buildinfo.cmake for the writer).
#pragma once

#include <string>
#include <string_view>

namespace orvane::version {

// The values stamped into the running executable. Any of them may be empty.
struct Stamps {
  std::string short_version;  // MAJOR.MINOR.PATCH
  std::string long_version;   // short + "-t" + 9 hex + "-g" + 9 hex
  std::string base_version;   // the VERSION file: "MAJOR.MINOR.PATCH\n"
};

// The commit data read from the build information block.
struct EmbeddedInfo {
  std::string commit;       // vcs.revision
  std::string commitDate;   // YYYYMMDD from the first 10 characters of vcs.time
  bool dirty = false;       // vcs.modified is exactly "true"
  bool valid = false;       // commit and commitDate are both non-empty
};

// Forms the record from the block's text (the bytes between the markers).
// Unknown lines are ignored; a block without commit data is not valid.
EmbeddedInfo ParseEmbeddedInfo(std::string_view block);

// The running executable's own stamps and block, as linked into it.
// Thread-safe; the values never change.
Stamps LinkedStamps();
std::string_view LinkedBlock();

}  // namespace orvane::version
