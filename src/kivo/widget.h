// Dialog contents: widgets placed by box layouts, and the containers that
// hold them (a plain container, a group box with a title, a scroll view).
// Every widget belongs to a parent container, which owns it; the tree is
// rooted in a Dialog. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "kivo/box_layout.h"
#include "kivo/native_control.h"

namespace orvane::kivo {

class Container;
class Dialog;

class Widget {
 public:
  virtual ~Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // The smallest size in pixels at `dpi`.
  virtual Size MinSize(int dpi) const = 0;
  // Whether the widget takes a share of the space left in its layout.
  virtual bool Grows() const { return true; }
  // Whether it keeps its size across the layout's main axis.
  virtual bool FixedCross() const { return false; }
  // Places the widget at `px` (client pixels of its native parent window).
  virtual void Place(const Rect& px, int dpi);

  Container* parent() const { return parent_; }
  Dialog* dialog() const { return dialog_; }
  // Null for containers without a window of their own.
  NativeControl* native() const { return native_.get(); }
  const Rect& bounds() const { return bounds_; }

 protected:
  Widget(Container* parent, Dialog* dialog) : parent_(parent), dialog_(dialog) {}
  // Creates the native control in the parent's window.
  [[nodiscard]] base::Error CreateNative(ControlKind kind, std::function<void()> on_click = nullptr,
                                         std::function<void()> on_scroll = nullptr);
  // Asks the dialog to lay out again (a minimum size changed).
  void Relayout();

  std::unique_ptr<NativeControl> native_;
  Rect bounds_;

 private:
  Container* parent_;
  Dialog* dialog_;
};

// A widget without a window of its own that lays out its children with a
// box layout (vertical by default).
class Container : public Widget {
 public:
  // A new container in `parent`.
  [[nodiscard]] static base::Result<Container*> New(Container* parent, Orientation orientation);

  void SetLayout(const BoxLayout& layout);
  const BoxLayout& layout() const { return layout_; }
  const std::vector<std::unique_ptr<Widget>>& children() const { return children_; }

  Size MinSize(int dpi) const override;
  void Place(const Rect& px, int dpi) override;

  // The window that children's controls are created in.
  virtual NativeWindow ChildParent() const;

  // Adds a constructed child (used by the widgets' New functions).
  template <typename W>
  W* Adopt(std::unique_ptr<W> child) {
    W* raw = child.get();
    children_.push_back(std::move(child));
    Relayout();
    return raw;
  }

 protected:
  Container(Container* parent, Dialog* dialog) : Widget(parent, dialog) {}
  // Lays out the children inside `area` (pixels of ChildParent()).
  void PlaceChildren(const Rect& area, int dpi);
  Size ChildrenMinSize(int dpi) const;

 protected:
  BoxLayout layout_;

 private:
  friend class Dialog;
  NativeWindow root_window_ = nullptr;  // for the dialog's root container
  std::vector<std::unique_ptr<Widget>> children_;
};

// A container drawn as a frame with a title above its children.
class GroupBox : public Container {
 public:
  [[nodiscard]] static base::Result<GroupBox*> New(Container* parent, std::string_view title,
                                                   Orientation orientation);
  void SetTitle(std::string_view title);
  const std::string& Title() const { return title_; }

  Size MinSize(int dpi) const override;
  void Place(const Rect& px, int dpi) override;
  NativeWindow ChildParent() const override;

 private:
  using Container::Container;
  int TitleHeight(int dpi) const;
  std::string title_;
};

// A container with a window of its own that scrolls its children
// vertically when they need more height than it has.
class ScrollView : public Container {
 public:
  [[nodiscard]] static base::Result<ScrollView*> New(Container* parent, Orientation orientation);

  Size MinSize(int dpi) const override;
  void Place(const Rect& px, int dpi) override;
  NativeWindow ChildParent() const override;

 private:
  using Container::Container;
};

}  // namespace orvane::kivo
