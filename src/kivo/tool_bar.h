// A tool bar of actions. Only the vertical form with the image before the
// text is provided: a column of buttons, each at least the default button
// width wide (100 in 96-DPI units), with its image on the left.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivo/icon.h"
#include "kivo/widget.h"

namespace orvane::kivo {

struct ToolAction {
  IconPtr image;       // may be null
  int image_px = 0;    // the image's size in pixels (not scaled)
  std::string text;
  bool enabled = true;
  std::function<void()> on_click;  // runs on the UI thread
};

inline constexpr int kVerticalToolBarButtonWidth = 100;  // 96-DPI units

class ToolBar : public Widget {
 public:
  [[nodiscard]] static base::Result<ToolBar*> New(Container* parent);
  ~ToolBar() override;

  // Adds a button at the end.
  [[nodiscard]] base::Error AddAction(ToolAction action);
  size_t ActionCount() const { return buttons_.size(); }
  const ToolAction& ActionAt(size_t i) const { return buttons_[i]->action; }
  // What a click on enabled button `i` does: runs its handler. Disabled
  // buttons ignore clicks. UI thread.
  void Click(size_t i);

  Size MinSize(int dpi) const override;
  bool Grows() const override { return false; }
  void Place(const Rect& px, int dpi) override;

 private:
  using Widget::Widget;
  struct Button {
    ToolAction action;
    std::unique_ptr<NativeControl> native;
  };
  Size ButtonSize(const Button& b, int dpi) const;
  std::vector<std::unique_ptr<Button>> buttons_;
};

}  // namespace orvane::kivo
