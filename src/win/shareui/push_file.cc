/*
 * Finds or builds the send window, then hands the path over by message. With no receiver and a
 * free share mutex, this process builds the window itself; otherwise it polls for another
 * process's receiver. Only the process that built the window runs its modal loop, and only after
 * the handover.
 */
#include "win/shareui/push_file.h"

#include "base/context.h"
#include "base/stdlog.h"
#include "base/utf.h"
#include "kivo/plain_window.h"
#include "win/shareui/msgboxf.h"

namespace orvane::shareui {

void PushFile(std::string_view path) { PushFile(path, AppOptions{}, base::RealClock()); }

void PushFile(std::string_view path, const AppOptions& options, base::Clock& clock) {
  kivo::NativeWindow receiver = kivo::FindTopLevelWindow(kReceiverClass);
  std::unique_ptr<SendWindow> app;
  if (!receiver) {
    // Fails when another /push process is building its window; then only
    // look for that one's receiver.
    if (auto mutex = ShareMutex::Create()) {
      auto built = runApp(std::move(*mutex), options);
      if (!built) {
        msgboxf(nullptr, "%v", built.error());
        return;
      }
      app = std::move(*built);
    }
  }

  // At most 50 looks 100 ms apart, about five seconds in all. The sleep follows each look, even
  // one that finds the window.
  for (int i = 0; i < kFindWindowTries; ++i) {
    if (receiver) break;
    receiver = kivo::FindTopLevelWindow(kReceiverClass);
    (void)clock.Sleep(base::Context::Background(), kFindWindowInterval);
  }
  if (!receiver) {
    base::stdlog::Print("FindWindow: couldn't connect to GUI.");
    return;
  }

  std::u16string wide = base::Utf8ToUtf16(path);
  intptr_t answer =
      kivo::SendWindowMessage(receiver, kAddFileMessage, 0, reinterpret_cast<intptr_t>(wide.c_str()));
  // Any answer other than 1234 counts as a failed handover, including the 0 that comes back when
  // nothing handled the message.
  if (answer != kAddFileAccepted) {
    msgboxf(nullptr, "Failed to enqueue the transfer (code %v).", answer);
    return;
  }
  base::stdlog::Printf("SendMessage returned %v", answer);
  if (app) app->dialog().Run();
}

}  // namespace orvane::shareui
