/*
 * Builds the send window and carries out a send. runApp asks the local daemon for file targets
 * with a five-second timeout, then builds the dialog: a file list, device buttons, and a hidden
 * receiver whose callback feeds addFile. A device click stops the window taking files, hides it
 * and runs sendAll on the gathered paths. An error shows a message box and brings the window back;
 * success or cancellation closes it.
 */
#include "win/shareui/send_window.h"

#include "base/context.h"
#include "base/format.h"
#include "base/stdlog.h"
#include "client/local_client.h"
#include "kivo/icon.h"
#include "win/shareui/msgboxf.h"
#include "win/shareui/send_all.h"

namespace orvane::shareui {
namespace {
constexpr base::Duration kFileTargetsTimeout = std::chrono::seconds(5);
}  // namespace

base::Result<std::unique_ptr<SendWindow>> runApp(ShareMutex appMutex, const AppOptions& options) {
  std::vector<client::FileTarget> targets;
  {
    client::LocalClient lc;
    lc.Socket = options.socket;
    auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), kFileTargetsTimeout);
    auto got = lc.FileTargets(ctx);
    // The context serves only this one call and is cancelled as soon as the answer is in.
    cancel();
    if (!got) return base::Fail(base::Errorf("FileTargets: %w", got.error()));
    targets = std::move(*got);
  }

  std::unique_ptr<SendWindow> w(new SendWindow());
  // Tests pass a clock through options; without one, the real clock times the full-bar pause.
  w->clock_ = options.clock ? options.clock : &base::RealClock();
  w->mutex_ = std::move(appMutex);
  w->targets_ = std::move(targets);

  auto dialog = kivo::Dialog::New();
  if (!dialog) return base::Fail(dialog.error());
  w->dialog_ = std::move(*dialog);
  kivo::Dialog& dlg = *w->dialog_;
  dlg.SetTitle("Send with Orvane");
  dlg.SetFixedSize(kSendWindowSize);

  auto row = kivo::Container::New(&dlg.Root(), kivo::Orientation::kHorizontal);
  if (!row) return base::Fail(row.error());
  auto files_box = kivo::GroupBox::New(*row, "No files to send", kivo::Orientation::kVertical);
  if (!files_box) return base::Fail(files_box.error());
  w->files_box_ = *files_box;
  auto list = kivo::ListBox::New(*files_box);
  if (!list) return base::Fail(list.error());
  w->list_box_ = *list;
  w->list_box_->SetModel(&w->files_);
  auto devices_box = kivo::GroupBox::New(*row, "My devices", kivo::Orientation::kVertical);
  if (!devices_box) return base::Fail(devices_box.error());
  w->devices_box_ = *devices_box;
  auto scroll = kivo::ScrollView::New(*devices_box, kivo::Orientation::kVertical);
  if (!scroll) return base::Fail(scroll.error());
  auto tool_bar = kivo::ToolBar::New(*scroll);
  if (!tool_bar) return base::Fail(tool_bar.error());
  w->tool_bar_ = *tool_bar;

  auto icon = kivo::Icon::FromResource(kDeviceIconResource);
  if (!icon) return base::Fail(icon.error());

  // Handlers hold a raw pointer to the window; the receiver and the tool bar they hang on are
  // owned by it.
  SendWindow* self = w.get();
  auto receiver = NewFileTransferReceiver(dlg.Handle(), [self](const std::string& path) { self->addFile(path); });
  if (!receiver) return base::Fail(receiver.error());
  w->receiver_ = std::move(*receiver);

  for (size_t i = 0; i < w->targets_.size(); ++i) {
    const client::FileTarget& t = w->targets_[i];
    kivo::ToolAction action;
    action.image = *icon;
    action.image_px = kDeviceIconPixels;
    action.text = t.Node.ComputedNameWithHost;
    // Unknown online state counts as offline.
    action.enabled = t.Node.Online.value_or(false);
    // Each button keeps its target's index, and deviceClicked checks it against targets_ again.
    action.on_click = [self, i] { self->deviceClicked(i); };
    if (base::Error err = w->tool_bar_->AddAction(std::move(action))) return base::Fail(err);
  }

  dlg.Show();
  return w;
}

void SendWindow::addFile(const std::string& path) {
  files_.Add(path);
  // The model is set again after each add so the list box reads the new item count.
  list_box_->SetModel(&files_);
  const size_t n = files_.Names.size();
  files_box_->SetTitle(n == 1 ? std::string("Ready to send 1 file") : base::Sprintf("Ready to send %d files", n));
}

void SendWindow::deviceClicked(size_t index) {
  if (index >= targets_.size()) return;
  // From now on this window takes no more files; a later /push opens a
  // window of its own.
  if (receiver_) {
    // With the receiver gone and the mutex closed, the next /push finds no receiver, takes the
    // mutex and builds a window of its own.
    receiver_->Dispose();
    mutex_.Close();
    receiver_.reset();
  }
  // Copies: the handlers below may run while the lists are read elsewhere.
  const client::FileTarget target = targets_[index];
  const std::vector<std::string> paths = files_.PathNames;
  base::stdlog::Printf("Sending: %v files to %q", paths.size(), target.Node.Name);
  dialog_->Hide();
  base::Error err = sendAll(base::Context::Background(), paths, target.Node.ComputedNameWithHost, target.PeerAPIURL,
                            *clock_);
  // Cancellation is reported but still ends with the window closed; any other error keeps the
  // window open for another try.
  if (err && base::Is(err, base::ErrorKind::kCanceled)) {
    msgboxf(dialog_->Handle(), "You canceled the file transfer.");
  } else if (err) {
    msgboxf(dialog_->Handle(), "An error was encountered transferring the file:\r\n%v", err);
    dialog_->Show();
    return;
  }
  // Result 1 and a close request end the modal loop that PushFile runs.
  dialog_->SetResult(1);
  dialog_->RequestClose();
}

}  // namespace orvane::shareui
