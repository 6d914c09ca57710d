/*
 * The finder window's controller. Build makes the dialog once, on the first Open, and wires the
 * search box, list and status line to the model. Refresh hands the current map to the row builder,
 * and OnRows swaps the finished rows into the model and redraws them, keeping the selected device.
 * Open only marks the window as pending; ShowWhenReady shows it once no build is busy, so it never
 * appears before its first rows. Closed empties the search and the rows but keeps the dialog and
 * its bounds for the next Open.
 */
#include "win/ui/finder/device_finder.h"

#include "kivo/clipboard.h"
#include "kivo/ui_thread.h"

namespace orvane::ui {

namespace {

// The window's first size and its columns, in 96-DPI units.
constexpr kivo::Size kInitialSize{680, 420};
// Built once, on first use. The order must match FinderColumn, because CellText casts the column
// index straight to that enum.
const std::vector<kivo::ListColumn>& Columns() {
  static const std::vector<kivo::ListColumn> columns = {
      {"Device", 190}, {"Address", 110}, {"Owner", 130}, {"OS", 80}, {"Status", 140}};
  return columns;
}

}  // namespace

// The shown rows as the list view reads them, cell by cell when drawn.
class DeviceFinder::Rows final : public kivo::ListViewModel {
 public:
  explicit Rows(const DeviceFinderModel& model) : model_(model) {}
  int RowCount() const override { return model_.Shown(); }
  // `row` is a position among the shown rows, not among all rows, so a filter change needs no
  // copying here.
  std::string CellText(int row, int column) const override {
    return std::string(model_.ShownAt(row).Column(static_cast<FinderColumn>(column)));
  }

 private:
  // A reference to the finder's model_. This object must not be read after the model goes, which
  // is why the destructor detaches the list first.
  const DeviceFinderModel& model_;
};

// Each step runs only if the one before it succeeded. A failed clear or copy is logged and ends
// the call, so no balloon claims a copy that did not happen.
void copyDnsNameToClipboard(kivo::NativeWindow owner, std::string_view title, std::string_view dnsName,
                            kivo::NotifyIcon* icon, const base::Logf& logf) {
  if (base::Error err = kivo::clipboard::Clear(owner)) {
    base::Log(logf, "unable to clear clipboard: %v", err);
    return;
  }
  if (base::Error err = kivo::clipboard::SetText(owner, dnsName)) {
    base::Log(logf, "unable to copy DNS name to clipboard: %v", err);
    return;
  }
  if (!icon) return;
  if (base::Error err = icon->showMessage(title, base::Sprintf("Copied the DNS name (%v) to the Clipboard", dnsName),
                                          kivo::kBalloonCustom)) {
    base::Log(logf, "unable to notify about copied DNS name: %v", err);
  }
}

// Passing model_ to Rows is sound because model_ is declared, and so constructed, before rows_.
// The builder's callback captures `this`.
DeviceFinder::DeviceFinder(DeviceFinderDeps deps)
    : deps_(std::move(deps)),
      rows_(std::make_unique<Rows>(model_)),
      builder_({deps_.goTask, deps_.window}, [this](std::shared_ptr<const FinderRows> rows) { OnRows(std::move(rows)); }) {}

DeviceFinder::~DeviceFinder() {
  // The list reads the rows until it goes.
  if (list_) list_->SetModel(nullptr);
  dialog_.reset();
}

// Everything is built into locals and only stored in members at the end. A failure at any step
// leaves dialog_ and the control pointers unset, so a later Open builds again from scratch.
base::Error DeviceFinder::Build() {
  kivo::DialogOptions options;
  options.owner = deps_.owner;
  options.resizable = true;
  options.initial_size = kInitialSize;
  auto dialog = kivo::Dialog::New(options);
  if (!dialog) return dialog.error();
  std::unique_ptr<kivo::Dialog> d = std::move(*dialog);
  d->SetTitle(kDeviceFinderTitle);

  auto box = kivo::EditBox::New(&d->Root());
  if (!box) return box.error();
  (*box)->SetCueText(kDeviceFinderCue);
  (*box)->SetAccessibleName("Search devices");
  auto list = kivo::ListView::New(&d->Root(), Columns());
  if (!list) return list.error();
  (*list)->SetAccessibleName("Devices");
  auto status = kivo::Label::New(&d->Root(), "");
  if (!status) return status.error();

  (*box)->Changed().Attach([this](const std::string& text) {
    // Taken before SetQuery, which refilters and shifts the shown positions. ShowRows then finds
    // the same device by id.
    const std::optional<netmap::NodeID> keep = SelectedId();
    model_.SetQuery(text);
    ShowRows(keep);
  });
  (*box)->SetKeyHandler([this](const kivo::KeyEvent& key) { return OnBoxKey(key); });
  (*list)->SetKeyHandler([this](const kivo::KeyEvent& key) { return OnListKey(key); });
  (*list)->Activated().Attach([this](int) { CopySelectedAddress(); });
  // Fires for the close button and for RequestClose alike, so Closed is the one place where
  // closing is handled.
  d->Closing().Attach([this] { Closed(); });

  dialog_ = std::move(d);
  box_ = *box;
  list_ = *list;
  status_ = *status;
  return {};
}

base::Error DeviceFinder::Open() {
  kivo::CheckUiThread();
  if (open_) {
    // While still pending, the window stays hidden; ShowWhenReady will show it.
    if (!showPending_) dialog_->Show();
    return {};
  }
  if (!dialog_) {
    if (base::Error err = Build()) {
      dialog_.reset();
      return err;
    }
  }
  open_ = true;
  // Set before Refresh, so both of its paths show the window: the not-connected path at once, the
  // connected path through OnRows.
  showPending_ = true;
  if (bounds_) dialog_->SetWindowBounds(*bounds_);
  Refresh();
  return {};
}

void DeviceFinder::ShowWhenReady() {
  // A busy builder means newer rows are on their way; OnRows calls back here when they land.
  if (!showPending_ || builder_.Busy()) return;
  showPending_ = false;
  dialog_->Show();
  box_->Focus();
}

void DeviceFinder::Close() {
  kivo::CheckUiThread();
  if (!open_) return;
  if (showPending_) {
    // Closed handles this case because RequestClose would have no shown window to act on.
    Closed();  // not shown yet: nothing to hide
    return;
  }
  dialog_->RequestClose();
}

void DeviceFinder::Closed() {
  // The close button, Esc or Close: only the size and place stay.
  if (!showPending_) bounds_ = dialog_->WindowBounds();
  open_ = false;
  showPending_ = false;
  // Cancelled first, so no rows from a build still running arrive after the model is emptied. The
  // replaced rows go back to the builder, which decides where they are freed.
  builder_.Cancel();
  box_->SetText("");
  builder_.Release(model_.SetRows(nullptr));
  ShowRows(std::nullopt);
}

void DeviceFinder::Refresh() {
  kivo::CheckUiThread();
  if (!open_) return;
  // A missing state callback counts as not connected.
  connected_ = deps_.state && deps_.state() == ipn::State::Running;
  if (!connected_) {
    builder_.Cancel();
    builder_.Release(model_.SetRows(nullptr));
    ShowRows(std::nullopt);
    // No build was requested, so nothing else would show a pending window.
    ShowWhenReady();
    return;
  }
  builder_.Request(deps_.netmap ? deps_.netmap() : nullptr, deps_.now ? deps_.now() : base::Time());
}

void DeviceFinder::OnRows(std::shared_ptr<const FinderRows> rows) {
  kivo::CheckUiThread();
  // Rows that land after closing are dropped.
  if (!open_) return;
  // The selected device of the rows shown until now.
  const std::optional<netmap::NodeID> keep = SelectedId();
  builder_.Release(model_.SetRows(std::move(rows)));
  ShowRows(keep);
  ShowWhenReady();
}

void DeviceFinder::ShowRows(std::optional<netmap::NodeID> keep) {
  // Set again on every call so the list rereads the row count after a change.
  list_->SetModel(rows_.get());
  // For example, the kept device now at shown position 3 gives 3. If it was filtered out, this
  // gives -1 and then 0 when any row is shown. With no rows shown, it stays -1 and nothing is
  // selected.
  int row = keep ? model_.ShownIndexOf(*keep) : -1;
  if (row < 0 && model_.Shown() > 0) row = 0;
  list_->SetSelected(row);
  status_->SetText(connected_ ? model_.StatusLine() : std::string(kNotConnected));
}

const FinderDevice* DeviceFinder::Selected() const {
  if (!list_) return nullptr;
  const int row = list_->Selected();
  // The list's selection can be -1 or lie past the current shown rows, so it is bounds-checked
  // before ShownAt.
  return row >= 0 && row < model_.Shown() ? &model_.ShownAt(row) : nullptr;
}

std::optional<netmap::NodeID> DeviceFinder::SelectedId() const {
  const FinderDevice* d = Selected();
  return d ? std::optional(d->id) : std::nullopt;
}

void DeviceFinder::CopySelectedAddress() {
  kivo::CheckUiThread();
  const FinderDevice* d = Selected();
  // A device without an address is disabled in the menu; here Enter does nothing.
  if (!d || d->address.empty() || !deps_.copyAddress) return;
  deps_.copyAddress(d->name, d->address);
}

void DeviceFinder::CopySelectedDnsName() {
  kivo::CheckUiThread();
  const FinderDevice* d = Selected();
  if (!d || d->dnsName.empty()) return;
  copyDnsNameToClipboard(deps_.owner, d->name, d->dnsName, deps_.icon ? deps_.icon() : nullptr, deps_.logf);
}

bool DeviceFinder::OnCommonKey(const kivo::KeyEvent& key) {
  if (key.vk == kivo::kVirtualKeyEscape) {
    Close();
    return true;
  }
  // Virtual-key codes for letters equal their uppercase ASCII codes.
  if (key.vk == 'C' && key.ctrl && key.shift) {
    CopySelectedDnsName();
    return true;
  }
  return false;
}

bool DeviceFinder::OnBoxKey(const kivo::KeyEvent& key) {
  if (OnCommonKey(key)) return true;
  // Modified keys fall through to the box's own editing, for example Shift+Down.
  if (key.ctrl || key.shift) return false;
  switch (key.vk) {
    case kivo::kVirtualKeyReturn:
      CopySelectedAddress();
      return true;
    case kivo::kVirtualKeyDown:
      // With nothing shown, Down is consumed and focus stays in the box.
      if (model_.Shown() == 0) return true;
      if (list_->Selected() < 0) list_->SetSelected(0);
      list_->Focus();
      return true;
    default:
      return false;
  }
}

bool DeviceFinder::OnListKey(const kivo::KeyEvent& key) {
  if (OnCommonKey(key)) return true;
  // Up on the top row, or with nothing selected, goes back to the box, mirroring Down in the box.
  if (key.vk == kivo::kVirtualKeyUp && !key.ctrl && !key.shift && list_->Selected() <= 0) {
    box_->Focus();
    return true;
  }
  return false;
}

}  // namespace orvane::ui
