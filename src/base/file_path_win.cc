#include "base/file_path.h"
#include "base/utf.h"

namespace orvane::base {

std::FILE* OpenFile(std::string_view path, std::string_view mode, unsigned) {
  // The narrow fopen reads the path in the ANSI code page; the wide one takes
  // every name the file system can hold.
  return ::_wfopen(Utf8ToWide(path).c_str(), Utf8ToWide(mode).c_str());
}

}  // namespace orvane::base
