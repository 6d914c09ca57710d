#include <mutex>
#include <utility>

#include "win/shareui/share_mutex.h"

namespace orvane::shareui {
namespace {

// The headless build plays the session in one process: the name is taken
// while one ShareMutex holds it.
std::mutex& TableMu() {
  static auto* mu = new std::mutex;
  return *mu;
}
bool& Taken() {
  static bool taken = false;  // guarded by TableMu
  return taken;
}

int kToken;  // the non-null handle of the one holder

}  // namespace

ShareMutex::ShareMutex(ShareMutex&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
ShareMutex& ShareMutex::operator=(ShareMutex&& o) noexcept {
  if (this != &o) {
    Close();
    handle_ = std::exchange(o.handle_, nullptr);
  }
  return *this;
}
ShareMutex::~ShareMutex() { Close(); }

base::Result<ShareMutex> ShareMutex::Create() {
  std::lock_guard lock(TableMu());
  if (Taken()) return base::Fail(base::Error("CreateMutex: mutex already exists", base::ErrorKind::kExist));
  Taken() = true;
  ShareMutex m;
  m.handle_ = &kToken;
  return m;
}

void ShareMutex::Close() {
  if (!handle_) return;
  handle_ = nullptr;
  std::lock_guard lock(TableMu());
  Taken() = false;
}

}  // namespace orvane::shareui
