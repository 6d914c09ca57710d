/*
 * Sends files one after another on a worker thread while the UI thread runs a modal progress
 * dialog. The two meet in three places: the progress lambda moves the bar, a one-slot mailbox
 * carries the result back, and CloseFromAnyThread ends the modal loop. If the user closes the
 * dialog first, cancel stops the current send and the thread still posts its error.
 */
#include "win/shareui/send_all.h"

#include <thread>

#include "base/format.h"
#include "base/mailbox.h"
#include "base/stdlog.h"
#include "kivo/dialog.h"
#include "kivo/progress_bar.h"
#include "win/shareui/local_file.h"
#include "win/shareui/send.h"

namespace orvane::shareui {
namespace {
constexpr int kBarRange = 1000;
constexpr kivo::Size kBarSize{300, 20};  // 96-DPI units
}  // namespace

base::Error sendAll(const base::Context& ctx, const std::vector<std::string>& paths, std::string_view target_name,
                    std::string_view peer_api_url, base::Clock& clock) {
  // One extra unit for each file plus one at the end, so the bar also moves for empty files: files
  // of 0 and 998 bytes give a total of 1001.
  int64_t total = static_cast<int64_t>(paths.size()) + 1;
  for (const std::string& path : paths) {
    auto size = statSize(path);
    if (!size) return size.error();
    total += *size;
  }

  auto dialog = kivo::Dialog::New();
  if (!dialog) return dialog.error();
  kivo::Dialog& dlg = **dialog;
  dlg.SetTitle(base::Sprintf("Sending files to %q", target_name));
  auto bar = kivo::ProgressBar::New(&dlg.Root(), kBarSize);
  if (!bar) return bar.error();
  (*bar)->SetRange(0, kBarRange);
  dlg.Show();

  // Written only by the sending task.
  int64_t count = 0;
  kivo::ProgressBar* progress_bar = *bar;
  auto progress = [&count, total, progress_bar](int64_t n) {
    count += n;
    // Scales to 0..1000: with a total of 1001 and a count of 500, the position is 499.
    progress_bar->SetPos(static_cast<int>(count * kBarRange / total));
  };

  auto [send_ctx, cancel] = base::Context::WithCancel(ctx);
  // Room for one result: the task never waits to hand it over.
  base::Mailbox<base::Error> result(1);
  const std::string url(peer_api_url);
  std::jthread task([&, send_ctx = send_ctx] {
    base::Error err;
    for (size_t i = 0; i < paths.size(); ++i) {
      base::stdlog::Printf("Sending: file #%d", i);
      err = send(send_ctx, paths[i], url, progress);
      if (err) break;
      progress(1);
    }
    if (!err) {
      progress(1);
      (void)clock.Sleep(base::Context::Background(), kFullBarPause);
    }
    (void)result.TryPut(std::move(err));
    dlg.CloseFromAnyThread(1);
  });

  dlg.Run();
  cancel();
  // The task hands over a result on every way out.
  base::Result<base::Error> err = result.Take(base::Context::Background());
  task.join();
  // Take only fails if the background context ends; that failure is then returned as the error.
  return err ? *err : err.error();
}

}  // namespace orvane::shareui
