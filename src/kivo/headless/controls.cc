/*
 * Backs every control kind with one headless object that keeps only its kind. Bounds, text,
 * enabled state and DPI changes are dropped, and text is measured from its byte count.
 */
#include <atomic>

#include "kivo/native_control.h"

namespace orvane::kivo {
namespace {

// Records what a control would show; text is measured as 7 by 16 units a
// character at 96 DPI.
class HeadlessControl final : public NativeControl {
 public:
  explicit HeadlessControl(ControlKind kind) : kind_(kind) {}
  NativeWindow Handle() const override { return const_cast<HeadlessControl*>(this); }
  NativeWindow ChildParent() const override {
    // Only a scroll view offers itself as the parent for child controls; other kinds return null.
    return kind_ == ControlKind::kScrollView ? const_cast<HeadlessControl*>(this) : nullptr;
  }
  void SetBounds(const Rect&) override {}
  void SetText(std::string_view) override {}
  void SetEnabled(bool) override {}
  Size TextExtent(std::string_view text, int dpi) const override {
    // Counts bytes, so "é" in UTF-8 is measured as two characters.
    return {ScaleForDpi(7 * static_cast<int>(text.size()), dpi), ScaleForDpi(16, dpi)};
  }
  void SetDpi(int) override {}

 private:
  ControlKind kind_;
};

}  // namespace

base::Result<std::unique_ptr<NativeControl>> CreateNativeControl(ControlKind kind, NativeWindow,
                                                                std::function<void()>, std::function<void()>) {
  return std::unique_ptr<NativeControl>(std::make_unique<HeadlessControl>(kind));
}

}  // namespace orvane::kivo
