// A list box that shows the items of a list model.
#pragma once

#include <string>
#include <vector>

#include "kivo/widget.h"

namespace orvane::kivo {

// What a list box shows: a count and the text of each item.
class ListModel {
 public:
  virtual ~ListModel() = default;
  virtual int ItemCount() const = 0;
  virtual std::string Value(int index) const = 0;
};

class ListBox : public Widget {
 public:
  [[nodiscard]] static base::Result<ListBox*> New(Container* parent);

  // Shows the model's items now; setting the same model again refreshes the
  // list. The model must outlive the list box or be replaced by null.
  void SetModel(const ListModel* model);
  const ListModel* Model() const { return model_; }
  // The texts shown.
  const std::vector<std::string>& Items() const { return items_; }

  Size MinSize(int dpi) const override;

 private:
  using Widget::Widget;
  const ListModel* model_ = nullptr;
  std::vector<std::string> items_;
};

}  // namespace orvane::kivo
