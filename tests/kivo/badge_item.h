// An owner-drawn menu entry in the manner of the account badges: a coloured
// disc with initials, then a bold name over a normal second line. Drawn only
// through the toolkit (GDI+ disc, visual-style text), so a picture of it
// shows the owner-draw path working end to end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "kivo/gdiplus.h"
#include "kivo/owner_draw.h"

namespace orvane::kivo::testing {

class BadgeItem final : public OwnerDrawHandler {
 public:
  BadgeItem(std::string initials, std::string name, std::string second_line, uint32_t disc_argb)
      : initials_(std::move(initials)), name_(std::move(name)), second_(std::move(second_line)), argb_(disc_argb) {}

  // Runs after each OnDraw (the picture program waits for the first).
  void OnDrawn(std::function<void()> fn) { drawn_ = std::move(fn); }

  Size OnMeasure(Action& action, MeasureContext& ctx) override;
  void OnDraw(Action& action, DrawContext& ctx) override;

 private:
  int DiscSide(int dpi) const;
  // The disc with the initials, `side` pixels square, transparent around.
  base::Result<std::unique_ptr<GDIPlusBitmap>> Disc(int side) const;

  std::string initials_, name_, second_;
  uint32_t argb_;
  std::function<void()> drawn_;
};

}  // namespace orvane::kivo::testing
