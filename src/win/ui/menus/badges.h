// The round pictures of the account menu's profile entries: a coloured disc
// with the first letter of the display name (defaultBadge) until the user's
// avatar, cut to a circle (userBadge), is available.
//
// Badges are kept in one process-wide cache (never emptied) so that each disc
// is drawn at most once per badge and DPI and each avatar is fetched and cut
// at most once per address and run. Per-DPI copies come from the toolkit's
// instance cache (kivo::InstanceForDPI).
//
// Threads: the badge cache has its own lock. A defaultBadge draws lazily on
// the UI thread; a userBadge is made on a background task and afterwards
// only read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "kivo/gdiplus.h"
#include "kivo/geometry.h"
#include "types/netmap/ids.h"

namespace orvane::ui {

// Side in pixels of a badge drawn for `dpi` (32 at 96 DPI).
int badgeSize(int dpi);
// The disc colour's palette index for a user: the XOR of the bytes of the
// decimal user ID, modulo 15.
int paletteIndex(netmap::UserID id);
uint32_t paletteColor(int index);
// The first character of a display name, as UTF-8; empty for an empty name.
std::string badgeInitial(std::string_view displayName);

class badge : public std::enable_shared_from_this<badge> {
 public:
  virtual ~badge() = default;
  // The DPI the badge is drawn for; 0 for an avatar, which has none (so the
  // per-DPI cache always makes it a copy).
  virtual int DPI() const = 0;
  virtual std::shared_ptr<badge> CopyForDPI(int dpi) = 0;
  // Draws the badge scaled into `rect`; failures are logged.
  virtual void drawInto(kivo::GDIPlusCanvas& canvas, const kivo::RectF& rect) = 0;
};
using badgePtr = std::shared_ptr<badge>;

class defaultBadge final : public badge {
 public:
  defaultBadge(std::string initial, uint32_t bgColor, int dpi) : initial_(std::move(initial)), bgColor_(bgColor), dpi_(dpi) {}
  int DPI() const override { return dpi_; }
  badgePtr CopyForDPI(int dpi) override;
  void drawInto(kivo::GDIPlusCanvas& canvas, const kivo::RectF& rect) override;
  // Makes the bitmap for the badge's DPI; a failure is logged and keeps the
  // previous bitmap.
  void draw();
  void dispose() { bitmap_.reset(); }

  const std::string& initial() const { return initial_; }
  uint32_t bgColor() const { return bgColor_; }
  const kivo::GDIPlusBitmap* bitmap() const { return bitmap_.get(); }

 private:
  std::string initial_;
  uint32_t bgColor_;
  int dpi_;
  std::unique_ptr<kivo::GDIPlusBitmap> bitmap_;
};

class userBadge final : public badge {
 public:
  explicit userBadge(std::unique_ptr<kivo::GDIPlusBitmap> bmp) : bmp_(std::move(bmp)) {}
  int DPI() const override { return 0; }
  badgePtr CopyForDPI(int dpi) override;
  void drawInto(kivo::GDIPlusCanvas& canvas, const kivo::RectF& rect) override;
  void dispose() { bmp_.reset(); }
  const kivo::GDIPlusBitmap* bitmap() const { return bmp_.get(); }

 private:
  std::unique_ptr<kivo::GDIPlusBitmap> bmp_;
};

// The letter disc for a user, shared through the badge cache by every
// profile with the same initial and palette index. Any thread.
badgePtr newDefaultBadge(std::string_view displayName, netmap::UserID id);

// The avatar stored for `address`, or null. Any thread.
badgePtr cachedUserBadge(std::string_view address);

// Held while an avatar for `address` is fetched and cut, so that renderers
// made while that runs (the menu refreshed meanwhile) wait for it and find it
// cached instead of fetching the picture again. Any thread.
[[nodiscard]] std::unique_lock<std::mutex> lockAvatarLoad(std::string_view address);

// Largest picture side accepted, so that a declared size cannot make the
// decoder allocate without bound.
inline constexpr int kMaxAvatarSide = 4096;

// Decodes `picture`, cuts the top-left square of it to a circle, stores the
// badge in the cache under `address` and returns it. Any thread.
[[nodiscard]] base::Result<badgePtr> newUserBadgeFromPicture(std::string_view address, std::string_view picture);

}  // namespace orvane::ui
