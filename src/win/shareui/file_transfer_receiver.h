// The hidden window through which later /push processes hand their file to
// the process that owns the send window: message 323 with the path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "kivo/plain_window.h"

namespace orvane::shareui {

inline constexpr char kReceiverClass[] = "orvane-file-transfer";
// CB_ADDSTRING: for this number the system copies the string lParam points
// to into the receiving process, so a path can cross process boundaries.
inline constexpr uint32_t kAddFileMessage = 323;
inline constexpr intptr_t kAddFileAccepted = 1234;

class FileTransferReceiver final : public kivo::PlainWindow {
 public:
  // Takes the received path (UTF-8). Runs on the window's (UI) thread.
  std::function<void(const std::string&)> onReceive;

  // Message 323: logs the request, passes the NUL-terminated UTF-16 string
  // at lparam to onReceive and answers 1234. Everything else goes to the
  // default handling.
  intptr_t WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) override;

 private:
  friend base::Result<std::unique_ptr<FileTransferReceiver>> NewFileTransferReceiver(
      kivo::NativeWindow owner, std::function<void(const std::string&)> onReceive);
  FileTransferReceiver() = default;
};

// A receiver owned by `owner`. UI thread.
[[nodiscard]] base::Result<std::unique_ptr<FileTransferReceiver>> NewFileTransferReceiver(
    kivo::NativeWindow owner, std::function<void(const std::string&)> onReceive);

}  // namespace orvane::shareui
