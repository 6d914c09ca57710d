// Plain labels and push buttons.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kivo/widget.h"

namespace orvane::kivo {

// Static text whose MinSize is the extent of the cached text at the given DPI; it never takes a
// share of spare space.
class Label : public Widget {
 public:
  [[nodiscard]] static base::Result<Label*> New(Container* parent, std::string_view text);
  void SetText(std::string_view text);
  const std::string& Text() const { return text_; }
  Size MinSize(int dpi) const override;
  bool Grows() const override { return false; }

 private:
  using Widget::Widget;
  std::string text_;
};

class PushButton : public Widget {
 public:
  [[nodiscard]] static base::Result<PushButton*> New(Container* parent, std::string_view text,
                                                     std::function<void()> on_click);
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  const std::string& Text() const { return text_; }
  // What a click does when enabled. UI thread.
  void Click();
  Size MinSize(int dpi) const override;
  bool Grows() const override { return false; }
  // Keeps its minimum height in a horizontal row, or its minimum width in a vertical column, and
  // is centred there.
  bool FixedCross() const override { return true; }

 private:
  using Widget::Widget;
  std::string text_;
  // Mirrors the native state; Click does nothing while this is false.
  bool enabled_ = true;
  // May be empty, and then an enabled click does nothing.
  std::function<void()> on_click_;
};

}  // namespace orvane::kivo
