/*
 * Runs a top-level dialog on top of a backend window. New makes the native window first, then the
 * root container bound to its handle. Relayout sizes the window in one of three ways and places
 * the root's children in the client area. Run spins the native modal loop until closed_ is set,
 * either by Close or RequestClose on the UI thread, or by CloseFromAnyThread, whose atomics are
 * read inside the loop. Closing is raised once for each change from open to closed.
 */
#include "kivo/dialog.h"

#include <algorithm>

#include "kivo/ui_thread.h"

namespace orvane::kivo {

base::Result<std::unique_ptr<Dialog>> Dialog::New() { return New(DialogOptions{}); }

base::Result<std::unique_ptr<Dialog>> Dialog::New(const DialogOptions& options) {
  CheckUiThread();
  std::unique_ptr<Dialog> d(new Dialog());
  d->options_ = options;
  auto native = CreateNativeDialog(d.get());
  if (!native) return base::Fail(native.error());
  d->native_ = std::move(*native);
  d->root_.reset(new Container(nullptr, d.get()));
  d->root_->root_window_ = d->native_->Handle();
  return d;
}

Dialog::~Dialog() {
  // Controls go before the window that holds them.
  root_.reset();
  native_.reset();
}

NativeWindow Dialog::Handle() const { return native_->Handle(); }

void Dialog::SetTitle(std::string_view title) {
  CheckUiThread();
  title_ = std::string(title);
  native_->SetTitle(title);
}

void Dialog::SetFixedSize(Size size) {
  CheckUiThread();
  fixed_size_ = size;
  Relayout();
}

void Dialog::SetLayout(const BoxLayout& layout) {
  CheckUiThread();
  root_->SetLayout(layout);
}

int Dialog::Dpi() const {
  CheckUiThread();
  return native_->Dpi();
}

void Dialog::Relayout() {
  CheckUiThread();
  // A call made while a layout is in progress returns at once; root_ is null until New has made
  // it.
  if (laying_out_ || !root_) return;
  laying_out_ = true;
  const int dpi = Dpi();
  if (options_.resizable) {
    // The user's size stands; the window only keeps what the layout needs.
    Rect client = native_->ClientRect();
    Size min = root_->MinSize(dpi);
    if (!sized_) {
      sized_ = true;
      // On first sizing, an initial_size of 400×300 at 144 DPI becomes 600×450, unless the layout
      // needs more in either dimension.
      min = {std::max(min.width, ScaleForDpi(options_.initial_size.width, dpi)),
             std::max(min.height, ScaleForDpi(options_.initial_size.height, dpi))};
      native_->SetClientSize(min);
    } else if (client.width < min.width || client.height < min.height) {
      native_->SetClientSize({std::max(client.width, min.width), std::max(client.height, min.height)});
    }
  } else if (fixed_size_) {
    native_->SetWindowSize({ScaleForDpi(fixed_size_->width, dpi), ScaleForDpi(fixed_size_->height, dpi)}, false);
  } else {
    native_->SetClientSize(root_->MinSize(dpi));
  }
  root_->Place(native_->ClientRect(), dpi);
  laying_out_ = false;
}

void Dialog::Show() {
  CheckUiThread();
  // Reopens the dialog, so a Close after this Show ends the next Run.
  closed_ = false;
  Relayout();
  visible_ = true;
  native_->Show(true);
}

Rect Dialog::WindowBounds() const {
  CheckUiThread();
  return native_->WindowBounds();
}

void Dialog::SetWindowBounds(const Rect& px) {
  CheckUiThread();
  // Marks the first size as given, so Relayout keeps these bounds instead of applying
  // initial_size.
  sized_ = true;
  native_->SetWindowBounds(px);
  Relayout();
}

void Dialog::Hide() {
  CheckUiThread();
  visible_ = false;
  native_->Show(false);
}

void Dialog::ApplyPendingClose() {
  if (close_pending_.exchange(false)) Close(pending_result_.load());
}

int Dialog::Run() {
  CheckUiThread();
  // A close requested since Show (say, by another thread's CloseFromAnyThread
  // or a handler that ran before the loop) ends Run at once.
  native_->RunModal([this] {
    ApplyPendingClose();
    return closed_;
  });
  return result_;
}

void Dialog::Close(int result) {
  CheckUiThread();
  result_ = result;
  RequestClose();
}

void Dialog::RequestClose() {
  CheckUiThread();
  // Repeated closes still hide and wake, but Closing fires only for the first.
  const bool was_open = !closed_;
  closed_ = true;
  Hide();
  native_->Wake();
  if (was_open) closing_.Publish();
}

void Dialog::CloseFromAnyThread(int result) {
  // Stored before the flag, so the loop that sees the flag reads this result.
  pending_result_ = result;
  close_pending_ = true;
  native_->Wake();
}

}  // namespace orvane::kivo
