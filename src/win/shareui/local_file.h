// Files named by the UTF-8 paths that /push hands over.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "net/http/body.h"

namespace orvane::shareui {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading ("open <path>: <reason>" on failure).
[[nodiscard]] base::Result<UniqueFile> openFile(std::string_view path);
// The size of the file at `path` ("stat <path>: <reason>" on failure).
[[nodiscard]] base::Result<int64_t> statSize(std::string_view path);

// A reader of at most `limit` bytes of `file`, which it owns.
std::unique_ptr<net::http::Reader> limitedFileReader(UniqueFile file, int64_t limit);

}  // namespace orvane::shareui
