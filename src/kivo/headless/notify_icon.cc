/*
 * Keeps tray icons in the headless build as TrayRecord entries in Desktop::tray, keyed by the
 * owning NotifyIcon. Create first drops any other icon with the same GUID, then Add makes or
 * revives the record. Setters and balloons fail unless the record exists and is marked in the
 * tray. TrackPopup marks the menu open and runs a modal loop until a control command sets
 * popup_result, then clears both.
 */
#include "kivo/notify_icon.h"

#include "kivo/headless/desktop.h"

namespace orvane::kivo {
namespace {

using headless::Desktop;

class HeadlessNotifyIcon final : public NativeNotifyIcon {
 public:
  HeadlessNotifyIcon(NotifyIcon* owner) : owner_(owner) {}
  ~HeadlessNotifyIcon() override { Desktop::Get().tray.erase(owner_); }

  base::Error Create(const Guid& guid) {
    // An icon with the same GUID from "an earlier process" goes first.
    auto& tray = Desktop::Get().tray;
    // The owner's own record, if it has one, is kept.
    std::erase_if(tray, [&](const auto& e) { return e.first->guid() == guid && e.first != owner_; });
    return Add();
  }

  // Also after the record was dropped (another icon took the GUID).
  base::Error Add() override {
    Desktop& d = Desktop::Get();
    headless::TrayRecord& rec = d.tray[owner_];
    // Only a record that operator[] has just made has no owner, so serials count creations. A
    // record that merely lost in_tray keeps its old serial, while one erased by Remove gets a new
    // one.
    if (!rec.owner) {
      rec.owner = owner_;
      rec.serial = ++d.last_icon_serial;
    }
    rec.in_tray = true;
    return {};
  }
  base::Error SetIcon(const Icon&) override { return InTray(); }
  base::Error SetToolTip(const std::string&) override { return InTray(); }
  base::Error SetVisible(bool) override { return InTray(); }

  base::Error ShowBalloon(const std::string& title, const std::string& text, int kind, const Icon* image) override {
    if (base::Error err = InTray()) return err;
    headless::TrayRecord& rec = Record();
    // A balloon with an empty title and empty text is a withdrawal: it is logged and clears the
    // current balloon.
    headless::Balloon b{title, text, kind, image ? image->Describe() : "", title.empty() && text.empty()};
    rec.balloons.push_back(b);
    if (b.withdrawn) {
      rec.current.reset();
    } else {
      rec.current = b;
    }
    return {};
  }

  base::Error Remove() override {
    Desktop::Get().tray.erase(owner_);
    return {};
  }

  int DPI() const override { return 96; }

  uint16_t TrackPopup(Menu& menu, int, int) override {
    Desktop& d = Desktop::Get();
    auto rec = d.tray.find(owner_);
    if (rec == d.tray.end()) return 0;  // the shell lost the icon: no popup
    rec->second.open_menu = &menu;
    d.popup_result.reset();
    // Tells a waiting open-menu command that the popup is up; exchange clears the callback first
    // so it fires only once.
    if (d.open_reply) std::exchange(d.open_reply, nullptr)(true);
    // The nested loop runs until choose or close-menu sets popup_result, and close-menu sets 0.
    d.RunModal([&] { return d.popup_result.has_value(); });
    // 0 means no item was chosen.
    uint16_t id = d.popup_result.value_or(0);
    d.popup_result.reset();
    // Looked up again because handlers run inside the loop may have removed the record.
    if (auto it = d.tray.find(owner_); it != d.tray.end()) it->second.open_menu = nullptr;
    return id;
  }

 private:
  headless::TrayRecord& Record() { return Desktop::Get().tray[owner_]; }
  // Modifications fail while the shell has lost the icon, as they do on Windows.
  base::Error InTray() {
    auto& tray = Desktop::Get().tray;
    auto it = tray.find(owner_);
    if (it == tray.end() || !it->second.in_tray) return base::Error("kivo: the icon is not in the tray");
    return {};
  }
  NotifyIcon* owner_;
};

}  // namespace

base::Result<std::unique_ptr<NativeNotifyIcon>> CreateNativeNotifyIcon(NotifyIcon* owner, const Guid& guid) {
  auto native = std::make_unique<HeadlessNotifyIcon>(owner);
  if (base::Error err = native->Create(guid)) return base::Fail(err);
  return std::unique_ptr<NativeNotifyIcon>(std::move(native));
}

}  // namespace orvane::kivo
