/*
 * Describes an icon by where it comes from, an executable resource number or a file path, and
 * loads HICONs from that source on demand. Each pixel size is loaded once and cached in Native
 * under a mutex. The factories run on the UI thread and check the source before returning:
 * FindResourceW for a resource, and for a file a trial load whose icon is destroyed straight away.
 * Describe names the source for messages.
 */
#include "kivo/icon.h"

#include <map>
#include <mutex>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "kivo/ui_thread.h"
#include "kivo/win32/icon_native.h"

namespace orvane::kivo {

Icon::Icon(int resource_id, std::string path, std::unique_ptr<Native> native)
    : resource_id_(resource_id), path_(std::move(path)), native_(std::move(native)) {}
Icon::~Icon() = default;

// A nonzero resource_id_ marks a resource icon; for example, 5 gives "resource 5", and a file icon
// gives its path.
std::string Icon::Describe() const {
  return resource_id_ ? "resource " + std::to_string(resource_id_) : path_;
}

base::Result<std::shared_ptr<Icon>> Icon::FromResource(int id) {
  CheckUiThread();
  // The number must be positive and fit in the 16 bits that MAKEINTRESOURCEW can carry.
  if (id <= 0 || id > 0xFFFF) {
    return base::Fail(base::Error(base::Sprintf("kivo: invalid icon resource number %d", id),
                                  base::ErrorKind::kInvalidArgument));
  }
  // Icons are searched for in the executable's own module.
  HMODULE module = ::GetModuleHandleW(nullptr);
  if (!::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */)) {
    return base::Fail(base::Error(base::Sprintf("kivo: no icon resource %d", id), base::ErrorKind::kNotExist));
  }
  auto native = std::make_unique<Icon::Native>();
  native->module = module;
  native->resource_id = id;
  return std::shared_ptr<Icon>(new Icon(id, "", std::move(native)));
}

base::Result<std::shared_ptr<Icon>> Icon::FromFile(std::string_view path) {
  CheckUiThread();
  auto native = std::make_unique<Icon::Native>();
  native->path = base::Utf8ToWide(path);
  // The probe only proves the file loads as an icon at the default size; it is freed, and real
  // sizes are loaded later by ForSize.
  HANDLE probe = ::LoadImageW(nullptr, native->path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE);
  if (!probe) {
    return base::Fail(base::Errorf("kivo: loading icon %q: %w", path, base::win::LastError()));
  }
  ::DestroyIcon(static_cast<HICON>(probe));
  return std::shared_ptr<Icon>(new Icon(0, std::string(path), std::move(native)));
}

// mu guards by_size, so each pixel size is loaded once and then served from the cache, which keeps
// ownership of the returned HICON. A failed load is not cached: null is returned and the next call
// tries again.
HICON Icon::Native::ForSize(int px) const {
  std::lock_guard lock(mu);
  auto it = by_size.find(px);
  if (it != by_size.end()) return it->second.get();
  // An empty path means the icon is a resource; each load asks for exactly px by px.
  HANDLE h = path.empty()
                 ? ::LoadImageW(module, MAKEINTRESOURCEW(resource_id), IMAGE_ICON, px, px, LR_DEFAULTCOLOR)
                 : ::LoadImageW(nullptr, path.c_str(), IMAGE_ICON, px, px, LR_LOADFROMFILE);
  if (!h) return nullptr;
  HICON icon = static_cast<HICON>(h);
  by_size[px].reset(icon);
  return icon;
}

}  // namespace orvane::kivo
