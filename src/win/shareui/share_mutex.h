// The session-wide named mutex "Local\OrvaneShareUIMutex" held by the
// process that owns the send window.
#pragma once

#include <memory>

#include "base/error.h"

namespace orvane::shareui {

inline constexpr char kShareMutexName[] = "Local\\OrvaneShareUIMutex";

class ShareMutex {
 public:
  ShareMutex() = default;
  ShareMutex(ShareMutex&&) noexcept;
  ShareMutex& operator=(ShareMutex&&) noexcept;
  ~ShareMutex();

  // Creates the mutex; kind kExist when another process has it already.
  [[nodiscard]] static base::Result<ShareMutex> Create();
  // Releases it (idempotent).
  void Close();
  bool Held() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace orvane::shareui
