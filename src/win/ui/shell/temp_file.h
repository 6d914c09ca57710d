// A new file in the user's temporary folder, created exclusively (an
// existing file is never opened), named prefix + random decimal + suffix.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::ui {

class tempFile {
 public:
  virtual ~tempFile() = default;  // closes the file
  virtual const std::string& path() const = 0;
  [[nodiscard]] virtual base::Error Write(std::string_view bytes) = 0;
  [[nodiscard]] virtual base::Error Close() = 0;
};

[[nodiscard]] base::Result<std::unique_ptr<tempFile>> createTempFile(std::string_view prefix, std::string_view suffix);

}  // namespace orvane::ui
