// A progress bar of fixed size.
#pragma once

#include <atomic>

#include "kivo/widget.h"

namespace orvane::kivo {

class ProgressBar : public Widget {
 public:
  // `size` in 96-DPI units.
  [[nodiscard]] static base::Result<ProgressBar*> New(Container* parent, Size size);

  // The range and position messages; any thread (the bar is updated on the
  // UI thread as its messages are dispatched).
  void SetRange(int lo, int hi);
  void SetPos(int pos);
  int Pos() const { return pos_.load(); }
  int RangeMax() const { return hi_.load(); }

  Size MinSize(int dpi) const override;
  bool Grows() const override { return false; }
  bool FixedCross() const override { return true; }

 private:
  ProgressBar(Container* parent, Dialog* dialog, Size size) : Widget(parent, dialog), size_(size) {}
  Size size_;
  std::atomic<int> lo_{0}, hi_{100}, pos_{0};
};

}  // namespace orvane::kivo
