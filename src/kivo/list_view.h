// A virtual list view: a report with column headers whose rows are not
// stored in the control; it asks its model for the text of a cell when the
// cell is drawn, so a list of many thousand rows costs only what is shown.
// One row is selected at most. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/event.h"
#include "kivo/key_event.h"
#include "kivo/widget.h"

namespace orvane::kivo {

struct ListColumn {
  std::string title;
  int width = 100;  // 96-DPI units
};

// What a list view shows: a row count and the text of each cell.
class ListViewModel {
 public:
  virtual ~ListViewModel() = default;
  virtual int RowCount() const = 0;
  virtual std::string CellText(int row, int column) const = 0;
};

// The backend side of a list view.
class NativeListView : public NativeControl {
 public:
  virtual void SetColumns(const std::vector<ListColumn>& columns) = 0;
  // The number of rows changed or their texts did: redraws what is shown.
  virtual void SetRowCount(int rows) = 0;
  // Selects `row` (-1: none) and scrolls it into view, without reporting it.
  virtual void SetSelected(int row) = 0;
  virtual void SetAccessibleName(std::string_view name) = 0;
  virtual void Focus() = 0;
  // What the control shows now: its row count, a cell's text as it would be
  // drawn, the selected row (-1: none), the header titles.
  virtual int ShownRowCount() const = 0;
  virtual std::string ShownCellText(int row, int column) const = 0;
  virtual int ShownSelected() const = 0;
  virtual std::vector<std::string> ShownColumnTitles() const = 0;
};

struct ListViewCallbacks {
  // The text of a cell, for drawing.
  std::function<std::string(int row, int column)> cell_text;
  // The user selected `row` (-1: none).
  std::function<void(int row)> on_user_select;
  // The user double-clicked `row`.
  std::function<void(int row)> on_double_click;
  // A key went down in the list; true when it was handled (the control then
  // ignores it).
  std::function<bool(const KeyEvent&)> on_key;
  std::function<void()> on_focus;
};

[[nodiscard]] base::Result<std::unique_ptr<NativeListView>> CreateNativeListView(NativeWindow parent,
                                                                                ListViewCallbacks callbacks);

class ListView : public Widget {
 public:
  [[nodiscard]] static base::Result<ListView*> New(Container* parent, std::vector<ListColumn> columns);

  // Shows the model's rows; call again after the model changed. The model
  // must outlive the list view or be replaced by null. A selection beyond
  // the new rows is dropped.
  void SetModel(const ListViewModel* model);
  const ListViewModel* Model() const { return model_; }
  int RowCount() const { return rows_; }
  const std::vector<ListColumn>& Columns() const { return columns_; }

  // The selected row, -1 for none.
  int Selected() const { return selected_; }
  // Selects `row` (-1 or out of range: none) and shows it; raises
  // SelectionChanged when the selection changed.
  void SetSelected(int row);

  void SetAccessibleName(std::string_view name);
  const std::string& AccessibleName() const { return accessible_name_; }
  void Focus();

  Event<int>& SelectionChanged() { return selection_changed_; }
  // Enter on the selected row or a double click on a row.
  Event<int>& Activated() { return activated_; }
  // Sees every key pressed in the list first; true consumes it.
  void SetKeyHandler(std::function<bool(const KeyEvent&)> handler) { key_handler_ = std::move(handler); }

  // What the user's actions do (the backend calls these; the control itself
  // moves the selection for the arrow keys and reports it through
  // UserSelected).
  void UserSelected(int row);
  void DoubleClick(int row);
  // The key handler first, then Enter activates the selected row. True when
  // the key was used.
  bool PressKey(const KeyEvent& key);

  NativeListView& native_list() const { return *list_; }
  Size MinSize(int dpi) const override;

 private:
  using Widget::Widget;
  NativeListView* list_ = nullptr;  // native_, typed
  std::vector<ListColumn> columns_;
  const ListViewModel* model_ = nullptr;
  int rows_ = 0;
  int selected_ = -1;
  std::string accessible_name_;
  Event<int> selection_changed_;
  Event<int> activated_;
  std::function<bool(const KeyEvent&)> key_handler_;
};

}  // namespace orvane::kivo
