/*
 * Implements widget layout. MinSize reports a pixel size at a DPI, and Place takes the rectangle
 * the parent chose and moves the native control there. Containers turn their children's sizes into
 * LayoutItems, let BoxMinSize and BoxPlace do the arithmetic with their layout, and place each
 * child in its rectangle. GroupBox and ScrollView are containers that also own a native control:
 * the first reserves a title row, and the second sizes its content and shifts it by the scroll
 * position. Each factory creates the object and its native control, if it has one, then hands
 * ownership to the parent through Adopt.
 */
#include "kivo/widget.h"

#include <algorithm>

#include "kivo/dialog.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

Widget::~Widget() = default;

// bounds_ is kept even when there is no native control, as for plain containers.
void Widget::Place(const Rect& px, int dpi) {
  CheckUiThread();
  bounds_ = px;
  if (native_) {
    native_->SetDpi(dpi);
    native_->SetBounds(px);
  }
}

base::Error Widget::CreateNative(ControlKind kind, std::function<void()> on_click, std::function<void()> on_scroll) {
  CheckUiThread();
  auto native = CreateNativeControl(kind, parent_->ChildParent(), std::move(on_click), std::move(on_scroll));
  if (!native) return native.error();
  native_ = std::move(*native);
  // The new control starts at the dialog's current DPI; later Place calls update it.
  native_->SetDpi(dialog_->Dpi());
  return {};
}

// Layout is done per dialog: any change asks the dialog to lay out again, and a widget without a
// dialog does nothing.
void Widget::Relayout() {
  if (dialog_) dialog_->Relayout();
}

// --- Container -------------------------------------------------------------

base::Result<Container*> Container::New(Container* parent, Orientation orientation) {
  CheckUiThread();
  std::unique_ptr<Container> c(new Container(parent, parent->dialog()));
  c->layout_.orientation = orientation;
  return parent->Adopt(std::move(c));
}

void Container::SetLayout(const BoxLayout& layout) {
  CheckUiThread();
  layout_ = layout;
  Relayout();
}

// A container without a root window creates its children in an ancestor's window, going up to the
// first ancestor that has one.
NativeWindow Container::ChildParent() const { return root_window_ ? root_window_ : parent()->ChildParent(); }

Size Container::ChildrenMinSize(int dpi) const {
  std::vector<LayoutItem> items;
  for (const auto& c : children_) items.push_back({c->MinSize(dpi), c->Grows(), c->FixedCross()});
  return BoxMinSize(layout_, items, dpi);
}

Size Container::MinSize(int dpi) const { return ChildrenMinSize(dpi); }

void Container::PlaceChildren(const Rect& area, int dpi) {
  std::vector<LayoutItem> items;
  for (const auto& c : children_) items.push_back({c->MinSize(dpi), c->Grows(), c->FixedCross()});
  std::vector<Rect> rects = BoxPlace(layout_, items, area, dpi);
  // rects is indexed by child, which relies on BoxPlace returning one rectangle per item in
  // children_ order.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->Place(rects[i], dpi);
}

void Container::Place(const Rect& px, int dpi) {
  bounds_ = px;
  PlaceChildren(px, dpi);
}

// --- GroupBox --------------------------------------------------------------

base::Result<GroupBox*> GroupBox::New(Container* parent, std::string_view title, Orientation orientation) {
  CheckUiThread();
  std::unique_ptr<GroupBox> g(new GroupBox(parent, parent->dialog()));
  g->layout_.orientation = orientation;
  g->title_ = std::string(title);
  if (base::Error err = g->CreateNative(ControlKind::kGroupBox)) return base::Fail(err);
  g->native_->SetText(title);
  return parent->Adopt(std::move(g));
}

void GroupBox::SetTitle(std::string_view title) {
  CheckUiThread();
  if (title_ == title) return;
  title_ = std::string(title);
  native_->SetText(title);
}

// The title row's height is measured from a sample with a tall letter and a descending letter, so
// it does not depend on the title, which may be empty.
int GroupBox::TitleHeight(int dpi) const { return native_->TextExtent("Ag", dpi).height; }

Size GroupBox::MinSize(int dpi) const {
  Size inner = ChildrenMinSize(dpi);
  // The width fits either the children or the title plus 20 units, whichever is wider; the title
  // row is added to the children's height.
  return {std::max(inner.width, native_->TextExtent(title_, dpi).width + ScaleForDpi(20, dpi)),
          inner.height + TitleHeight(dpi)};
}

void GroupBox::Place(const Rect& px, int dpi) {
  Widget::Place(px, dpi);
  // The frame's title takes the top; the layout's margins keep the children
  // inside the frame line.
  const int title = TitleHeight(dpi);
  // Children get the area below the title. A box shorter than its title gives them zero height,
  // never a negative one.
  PlaceChildren({px.x, px.y + title, px.width, std::max(0, px.height - title)}, dpi);
}

NativeWindow GroupBox::ChildParent() const { return parent()->ChildParent(); }

// --- ScrollView ------------------------------------------------------------

namespace {
constexpr int kScrollViewMinHeight = 50;  // 96-DPI units
constexpr int kScrollBarWidth = 17;       // 96-DPI units
}  // namespace

base::Result<ScrollView*> ScrollView::New(Container* parent, Orientation orientation) {
  CheckUiThread();
  std::unique_ptr<ScrollView> s(new ScrollView(parent, parent->dialog()));
  s->layout_.orientation = orientation;
  ScrollView* raw = s.get();
  // Scrolling relayouts the dialog, which places the children again at the new ScrollOffset. The
  // callback lives in the control that s owns, so raw outlives it.
  if (base::Error err = s->CreateNative(ControlKind::kScrollView, nullptr, [raw] { raw->Relayout(); })) {
    return base::Fail(err);
  }
  return parent->Adopt(std::move(s));
}

Size ScrollView::MinSize(int dpi) const {
  Size inner = ChildrenMinSize(dpi);
  // The width leaves room for the scroll bar. The height is only the 50-unit floor, because the
  // view scrolls whatever does not fit.
  return {inner.width + ScaleForDpi(kScrollBarWidth, dpi), ScaleForDpi(kScrollViewMinHeight, dpi)};
}

void ScrollView::Place(const Rect& px, int dpi) {
  Widget::Place(px, dpi);
  const int content = ChildrenMinSize(dpi).height;
  native_->SetContentHeight(content);
  const bool scrolls = content > px.height;
  const int width = px.width - (scrolls ? ScaleForDpi(kScrollBarWidth, dpi) : 0);
  // Children sit in the view's inner window, so they start at x 0 and at y minus the scroll
  // offset. Example at 96 DPI: content 300 in a view 200 high scrolls, the width loses 17, and
  // with offset 40 the area is {0, -40, width, 300}.
  PlaceChildren({0, -native_->ScrollOffset(), std::max(0, width), std::max(content, px.height)}, dpi);
}

// Children of a scroll view go into the native control's inner window, not into the dialog's
// window.
NativeWindow ScrollView::ChildParent() const { return native_->ChildParent(); }

}  // namespace orvane::kivo
