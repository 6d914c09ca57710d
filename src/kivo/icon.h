// Icons: pictures for the tray, balloons and menu images. An icon is loaded
// once and rendered for each DPI it is shown at (the Win32 backend keeps one
// native icon per size it was asked for). Immutable after creation; safe to
// share between threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::kivo {

class Icon {
 public:
  struct Native;  // backend-defined

  // Icon group `id` of the program's own resources. NotExist when the program
  // has no such group, InvalidArgument for id <= 0.
  [[nodiscard]] static base::Result<std::shared_ptr<Icon>> FromResource(int id);
  // An .ico file (UTF-8 path). NotExist when there is no such file.
  [[nodiscard]] static base::Result<std::shared_ptr<Icon>> FromFile(std::string_view path);

  ~Icon();
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;

  // The resource number, 0 for an icon from a file.
  int resource_id() const { return resource_id_; }
  // The file path, empty for a resource icon.
  const std::string& path() const { return path_; }
  // A short description for logs and the headless state: "resource 4" or the path.
  std::string Describe() const;

  Native& native() const { return *native_; }

 private:
  Icon(int resource_id, std::string path, std::unique_ptr<Native> native);
  int resource_id_ = 0;
  std::string path_;
  std::unique_ptr<Native> native_;
};

using IconPtr = std::shared_ptr<Icon>;

}  // namespace orvane::kivo
