/*
 * The handle from CreateAppMutex is kept in a mutexLock, whose UniqueHandle closes it when the
 * lock is destroyed; a creation failure is passed on as it came.
 */
#include "util/winutil/app_mutex.h"
#include "win/gui/single_instance.h"

namespace orvane::gui {
namespace {

class mutexLock : public instanceLock {
 public:
  explicit mutexLock(base::win::UniqueHandle h) : h_(std::move(h)) {}

 private:
  base::win::UniqueHandle h_;
};

}  // namespace

base::Result<std::unique_ptr<instanceLock>> takeInstanceLock(std::string_view name) {
  auto h = winutil::CreateAppMutex(name);
  if (!h) return base::Fail(h.error());
  return std::unique_ptr<instanceLock>(new mutexLock(std::move(*h)));
}

}  // namespace orvane::gui
