/*
 * Implements the vertical tool bar. Each added action gets its own native tool button in the
 * container's child window, and the bar stacks these buttons in a column. MinSize and Place both
 * size buttons through ButtonSize, so measuring and placing agree. A button's click goes through
 * Click, which runs the handler only when the button is enabled.
 */
#include "kivo/tool_bar.h"

#include <algorithm>

#include "kivo/dialog.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

namespace {
constexpr int kButtonPadding = 6;  // 96-DPI units around and between image and text
}  // namespace

base::Result<ToolBar*> ToolBar::New(Container* parent) {
  CheckUiThread();
  std::unique_ptr<ToolBar> t(new ToolBar(parent, parent->dialog()));
  return parent->Adopt(std::move(t));
}

ToolBar::~ToolBar() = default;

base::Error ToolBar::AddAction(ToolAction action) {
  CheckUiThread();
  auto button = std::make_unique<Button>();
  button->action = std::move(action);
  Button* raw = button.get();
  // The callback captures the Button pointer, not an index, and looks up the button's index in
  // buttons_ at click time. A pointer it cannot find does nothing, as happens before the button is
  // appended below.
  auto native = CreateNativeControl(ControlKind::kToolButton, parent()->ChildParent(),
                                    [this, raw] {
                                      auto it = std::ranges::find_if(
                                          buttons_, [&](const auto& b) { return b.get() == raw; });
                                      if (it != buttons_.end()) Click(it - buttons_.begin());
                                    },
                                    nullptr);
  if (!native) return native.error();
  raw->native = std::move(*native);
  raw->native->SetDpi(dialog()->Dpi());
  raw->native->SetText(raw->action.text);
  raw->native->SetImage(raw->action.image, raw->action.image_px);
  raw->native->SetEnabled(raw->action.enabled);
  buttons_.push_back(std::move(button));
  // The new button gets a size and position only when the dialog lays out again.
  Relayout();
  return {};
}

void ToolBar::Click(size_t i) {
  CheckUiThread();
  if (i >= buttons_.size() || !buttons_[i]->action.enabled) return;
  // The handler may run a nested loop; copy it so that it outlives changes.
  auto handler = buttons_[i]->action.on_click;
  if (handler) handler();
}

Size ToolBar::ButtonSize(const Button& b, int dpi) const {
  const int pad = ScaleForDpi(kButtonPadding, dpi);
  Size text = b.native->TextExtent(b.action.text, dpi);
  const int image = b.action.image ? b.action.image_px : 0;
  // The width is padding, image, padding, text, padding; without an image the middle padding is
  // left out. At 96 DPI, a 16-pixel image and 50-pixel text give 6+16+6+50+6 = 84, which is raised
  // to the 100 minimum.
  const int width = pad + image + (image ? pad : 0) + text.width + pad;
  return {std::max(ScaleForDpi(kVerticalToolBarButtonWidth, dpi), width),
          std::max(image, text.height) + 2 * pad};
}

Size ToolBar::MinSize(int dpi) const {
  Size s;
  for (const auto& b : buttons_) {
    Size bs = ButtonSize(*b, dpi);
    s.width = std::max(s.width, bs.width);
    s.height += bs.height;
  }
  // An empty bar still claims the default button width, with zero height.
  if (buttons_.empty()) s.width = ScaleForDpi(kVerticalToolBarButtonWidth, dpi);
  return s;
}

void ToolBar::Place(const Rect& px, int dpi) {
  bounds_ = px;
  int y = px.y;
  for (const auto& b : buttons_) {
    Size bs = ButtonSize(*b, dpi);
    b->native->SetDpi(dpi);
    // Every button spans the bar's full width; only its height is its own, and buttons follow each
    // other from the top.
    b->native->SetBounds({px.x, y, px.width, bs.height});
    y += bs.height;
  }
}

}  // namespace orvane::kivo
