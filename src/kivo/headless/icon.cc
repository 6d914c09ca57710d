/*
 * Builds icons for the headless build, where an icon holds only the resource number or file path
 * it came from and an empty native part. Both factories must run on the UI thread. FromResource
 * accepts any number from 1 to 65535 without looking anything up, and FromFile only checks that
 * the path names a regular file. Describe turns the source back into text for state reports.
 */
#include "kivo/icon.h"

#include <filesystem>

#include "base/format.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

// The headless build has no pictures; an icon is its source.
struct Icon::Native {};

Icon::Icon(int resource_id, std::string path, std::unique_ptr<Native> native)
    : resource_id_(resource_id), path_(std::move(path)), native_(std::move(native)) {}
Icon::~Icon() = default;

std::string Icon::Describe() const {
  // File icons carry resource number 0, so they describe as their path; resource 7 describes as
  // "resource 7".
  return resource_id_ ? "resource " + std::to_string(resource_id_) : path_;
}

base::Result<std::shared_ptr<Icon>> Icon::FromResource(int id) {
  CheckUiThread();
  // The stand-in has no resource section; every positive number exists.
  if (id <= 0 || id > 0xFFFF) {
    return base::Fail(base::Error(base::Sprintf("kivo: invalid icon resource number %d", id),
                                  base::ErrorKind::kInvalidArgument));
  }
  return std::shared_ptr<Icon>(new Icon(id, "", std::make_unique<Native>()));
}

base::Result<std::shared_ptr<Icon>> Icon::FromFile(std::string_view path) {
  CheckUiThread();
  std::error_code ec;
  // The error_code overload keeps filesystem failures from throwing; a path that cannot be checked
  // counts as a missing file.
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) {
    return base::Fail(base::Error(base::Sprintf("kivo: loading icon %q: no such file", path),
                                  base::ErrorKind::kNotExist));
  }
  return std::shared_ptr<Icon>(new Icon(0, std::string(path), std::make_unique<Native>()));
}

}  // namespace orvane::kivo
