/*
 * Builds the hidden receiver window and handles its one custom message. The factory stores the
 * callback before the window exists, so no message can arrive without it. WndProc converts the
 * UTF-16 path at lparam to UTF-8 for the callback.
 */
#include "win/shareui/file_transfer_receiver.h"

#include "base/stdlog.h"
#include "base/utf.h"

namespace orvane::shareui {

base::Result<std::unique_ptr<FileTransferReceiver>> NewFileTransferReceiver(
    kivo::NativeWindow owner, std::function<void(const std::string&)> onReceive) {
  std::unique_ptr<FileTransferReceiver> r(new FileTransferReceiver());
  r->onReceive = std::move(onReceive);
  if (base::Error err = r->Create(kReceiverClass, owner)) return base::Fail(err);
  return r;
}

intptr_t FileTransferReceiver::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (msg != kAddFileMessage) return DefaultWndProc(msg, wparam, lparam);
  base::stdlog::Printf("Received file add request. (%v %v %v %v)", reinterpret_cast<uintptr_t>(Handle()), msg, wparam,
                       lparam);
  std::u16string_view wide;
  // A zero lparam leaves the view empty, so onReceive gets an empty string and no pointer is read.
  if (lparam != 0) wide = std::u16string_view(reinterpret_cast<const char16_t*>(lparam));
  if (onReceive) onReceive(base::Utf16ToUtf8(wide));
  return kAddFileAccepted;
}

}  // namespace orvane::shareui
