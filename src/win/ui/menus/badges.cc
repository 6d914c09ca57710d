/*
 * Makes and caches the round badges of the profile entries. Letter discs are keyed by initial and
 * palette index and drawn lazily into a transparent premultiplied bitmap on their first drawInto;
 * avatars are decoded from picture bytes, clipped to a circle and keyed by their address. Both
 * kinds live in one map guarded by a mutex, and store keeps the first badge put under a key, so
 * racing tasks end up sharing it. A per-address mutex, made on first request and kept for the run,
 * lets one task fetch and cut an avatar while the others wait. CopyForDPI redraws a disc at
 * another DPI or resamples an avatar to the badge side.
 */
#include "win/ui/menus/badges.h"

#include <map>
#include <memory>
#include <utility>
#include <variant>

#include "base/stdlog.h"
#include "base/utf.h"

namespace orvane::ui {
namespace {

// Badge side at 96 DPI; badgeSize scales it for other DPIs.
constexpr int kBaseSize = 32;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kTransparent = 0;

// Fifteen entries, matching the modulo in paletteIndex and paletteColor.
constexpr uint32_t kPalette[15] = {0xFFCCA000, 0xFFCA6940, 0xFF0D4B3B, 0xFFA13821, 0xFF496495,
                                   0xFF762B0B, 0xFF0E6245, 0xFFC44C34, 0xFF3F5DB3, 0xFF324994,
                                   0xFF19224A, 0xFF2C2929, 0xFF0E6245, 0xFF09825D, 0xFFBB5504};

struct defaultBadgeCacheKey {
  std::string initial;
  int32_t index = 0;
  // The defaulted comparison gives the ordering std::map needs; std::variant compares the
  // alternative index first, so an avatar address never equals a disc key.
  auto operator<=>(const defaultBadgeCacheKey&) const = default;
};
using cacheKey = std::variant<std::string, defaultBadgeCacheKey>;

// The process-wide badge cache: made at the first store, never emptied.
struct badgeCache {
  std::mutex mu;
  std::map<cacheKey, badgePtr> badges;
  // One per picture address met, for the run (a handful of profiles).
  std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> loads;
};

badgeCache& cache() {
  // Never deleted, so badges handed out stay valid for the whole run.
  static badgeCache* c = new badgeCache;  // lives for the process, as the badges it holds
  return *c;
}

badgePtr lookup(const cacheKey& key) {
  badgeCache& c = cache();
  std::lock_guard lock(c.mu);
  auto it = c.badges.find(key);
  return it == c.badges.end() ? nullptr : it->second;
}

// Stores unless another task got there first; returns the cached one.
badgePtr store(const cacheKey& key, badgePtr b) {
  badgeCache& c = cache();
  std::lock_guard lock(c.mu);
  // emplace leaves an existing entry untouched, so the first badge stored under a key wins and the
  // caller's one is dropped.
  auto [it, inserted] = c.badges.emplace(key, std::move(b));
  return it->second;
}

kivo::RectF square(int side) { return kivo::RectF{0, 0, static_cast<float>(side), static_cast<float>(side)}; }

// A transparent side × side premultiplied bitmap with a canvas on it.
base::Result<std::pair<std::unique_ptr<kivo::GDIPlusBitmap>, std::unique_ptr<kivo::GDIPlusCanvas>>> blank(int side) {
  // Premultiplied ARGB, so transparent corners blend correctly when the badge is drawn onto the
  // menu.
  auto bmp = kivo::NewGDIPlusMemoryBitmapWithPixelFormat(side, side, kivo::kPixelFormat32bppPARGB);
  if (!bmp) {
    base::stdlog::Printf("NewGDIPlusMemoryBitmap error: %v", bmp.error());
    return base::Fail(bmp.error());
  }
  auto canvas = kivo::NewGDIPlusCanvasFromGDIPlusBitmap(**bmp);
  if (!canvas) {
    base::stdlog::Printf("NewGDIPlusCanvasFromGDIPlusBitmap error: %v", canvas.error());
    return base::Fail(canvas.error());
  }
  // Cleared to transparent so that the area outside the circle stays see-through.
  if (base::Error err = (*canvas)->ClearWithColor(kTransparent)) return base::Fail(err);
  return std::pair{std::move(*bmp), std::move(*canvas)};
}

}  // namespace

int badgeSize(int dpi) { return kivo::ScaleForDpi(kBaseSize, dpi); }

// Example: ID 12 gives the digits "12"; the bytes 49 XOR 50 give 3, so the disc takes palette
// entry 3.
int paletteIndex(netmap::UserID id) {
  std::string digits = std::to_string(static_cast<int64_t>(id));
  uint32_t x = 0;
  for (unsigned char c : digits) x ^= c;
  return static_cast<int>(x % 15);
}

// The modulo wraps indexes of 15 and above back into the palette.
uint32_t paletteColor(int index) { return kPalette[index % 15]; }

std::string badgeInitial(std::string_view displayName) {
  if (displayName.empty()) return "";
  // Only the first code point is kept, re-encoded as UTF-8, so a multi-byte first character stays
  // whole.
  base::DecodedRune r = base::DecodeRune(displayName);
  std::string out;
  base::AppendRune(out, r.rune);
  return out;
}

badgePtr newDefaultBadge(std::string_view displayName, netmap::UserID id) {
  std::string initial = badgeInitial(displayName);
  int index = paletteIndex(id);
  // A disc with no letter is not cached; each call makes a new one.
  if (initial.empty()) return std::make_shared<defaultBadge>("", paletteColor(index), 96);
  defaultBadgeCacheKey key{initial, index};
  // Lookup and store take the lock separately, so two threads may both build a disc; store keeps
  // the first and both callers get it.
  if (badgePtr b = lookup(key)) return b;
  // Cached discs are made at 96 DPI; other DPIs come from CopyForDPI.
  return store(key, std::make_shared<defaultBadge>(initial, paletteColor(index), 96));
}

badgePtr cachedUserBadge(std::string_view address) {
  if (address.empty()) return nullptr;
  return lookup(std::string(address));
}

// The per-address mutexes are never removed, so the pointer stays valid after c.mu is released.
std::unique_lock<std::mutex> lockAvatarLoad(std::string_view address) {
  badgeCache& c = cache();
  std::mutex* load = nullptr;
  {
    std::lock_guard lock(c.mu);
    auto it = c.loads.find(address);
    if (it == c.loads.end()) it = c.loads.emplace(std::string(address), std::make_unique<std::mutex>()).first;
    load = it->second.get();
  }
  // Locked outside c.mu, so a long fetch does not block other cache lookups while waiters queue on
  // this address.
  return std::unique_lock(*load);
}

// ---- the letter disc ---------------------------------------------------------

badgePtr defaultBadge::CopyForDPI(int dpi) { return std::make_shared<defaultBadge>(initial_, bgColor_, dpi); }

void defaultBadge::draw() {
  const int s = badgeSize(dpi_);
  auto made = blank(s);
  if (!made) return;
  auto& [bmp, canvas] = *made;
  (void)canvas->SetPixelOffsetMode(kivo::kPixelOffsetModeHalf);
  (void)canvas->SetSmoothingMode(kivo::kSmoothingModeAntiAlias8x8);
  auto bg = kivo::NewGDIPlusSolidBrush(bgColor_);
  if (!bg) {
    base::stdlog::Printf("NewGDIPlusSolidBrush error: %v", bg.error());
    return;
  }
  if (base::Error err = canvas->FillEllipse(**bg, square(s))) {
    base::stdlog::Printf("FillEllipse error: %v", err);
    return;
  }
  if (!initial_.empty()) {
    auto white = kivo::NewGDIPlusSolidBrush(kWhite);
    if (!white) {
      base::stdlog::Printf("NewGDIPlusSolidBrush error: %v", white.error());
      return;
    }
    // The letter is half the badge side, for example 16 px on the 32 px badge at 96 DPI.
    auto font = kivo::NewGDIPlusGenericFontSansSerif(kivo::kFontStyleRegular, kivo::kUnitPixel, s * 0.5f);
    if (!font) {
      base::stdlog::Printf("NewGDIPlusGenericFontSansSerif error: %v", font.error());
      return;
    }
    auto format = kivo::NewGDIPlusStringFormatWithFlags(0, 0);
    if (!format) {
      base::stdlog::Printf("NewGDIPlusStringFormat error: %v", format.error());
      return;
    }
    (void)(*format)->SetAlign(kivo::kStringAlignmentCenter);
    (void)(*format)->SetLineAlign(kivo::kStringAlignmentCenter);
    (void)canvas->SetCompositingMode(kivo::kCompositingModeSourceOver);
    (void)canvas->SetPixelOffsetMode(kivo::kPixelOffsetModeNone);
    (void)canvas->SetTextRenderingHint(kivo::kTextRenderingHintClearTypeGridFit);
    if (base::Error err = canvas->DrawText(initial_, square(s), **font, **format, **white)) {
      base::stdlog::Printf("DrawText error: %v", err);
      return;
    }
  }
  // Releasing the canvas before keeping the bitmap ends all drawing on it first.
  canvas.reset();
  bitmap_ = std::move(bmp);
}

void defaultBadge::drawInto(kivo::GDIPlusCanvas& canvas, const kivo::RectF& rect) {
  // The first drawInto draws; if that fails bitmap_ stays null, nothing is painted, and the next
  // call tries again.
  if (!bitmap_) draw();
  if (!bitmap_) return;
  if (base::Error err = canvas.DrawGDIPlusBitmap(*bitmap_, rect)) base::stdlog::Printf("drawInto error: %v", err);
}

// ---- the avatar ------------------------------------------------------------------

badgePtr userBadge::CopyForDPI(int dpi) {
  // Resamples the stored avatar into a new side-by-side bitmap with bicubic interpolation; any
  // failure returns this same badge, so the caller still has something to draw.
  const int s = badgeSize(dpi);
  auto bmp = kivo::NewGDIPlusMemoryBitmapWithPixelFormat(s, s, kivo::kPixelFormat32bppPARGB);
  if (!bmp) {
    base::stdlog::Printf("NewGDIPlusMemoryBitmap error: %v", bmp.error());
    return shared_from_this();
  }
  auto canvas = kivo::NewGDIPlusCanvasFromGDIPlusBitmap(**bmp);
  if (!canvas) {
    base::stdlog::Printf("NewGDIPlusCanvasFromGDIPlusBitmap error: %v", canvas.error());
    return shared_from_this();
  }
  (void)(*canvas)->ClearWithColor(kTransparent);
  (void)(*canvas)->SetInterpolationMode(kivo::kInterpolationModeHighQualityBicubic);
  (void)(*canvas)->SetPixelOffsetMode(kivo::kPixelOffsetModeHalf);
  if (!bmp_) return shared_from_this();
  if (base::Error err = (*canvas)->DrawGDIPlusBitmap(*bmp_, square(s))) {
    base::stdlog::Printf("DrawGDIPlusBitmap error: %v", err);
    return shared_from_this();
  }
  canvas->reset();
  return std::make_shared<userBadge>(std::move(*bmp));
}

void userBadge::drawInto(kivo::GDIPlusCanvas& canvas, const kivo::RectF& rect) {
  if (!bmp_) return;
  if (base::Error err = canvas.DrawGDIPlusBitmap(*bmp_, rect)) base::stdlog::Printf("drawInto error: %v", err);
}

base::Result<badgePtr> newUserBadgeFromPicture(std::string_view address, std::string_view picture) {
  // If an avatar is already cached for the address, it is returned and the new bytes are not
  // decoded.
  if (badgePtr b = cachedUserBadge(address)) return b;
  auto decoded = kivo::NewGDIPlusBitmapFromStream(
      std::span(reinterpret_cast<const uint8_t*>(picture.data()), picture.size()));
  if (!decoded) return base::Fail(decoded.error());
  const kivo::Size size = (*decoded)->Size();
  // Pictures wider or taller than kMaxAvatarSide are rejected as an invalid argument.
  if (size.width > kMaxAvatarSide || size.height > kMaxAvatarSide) {
    return base::Fail(base::Errorf("picture of %dx%d pixels is too large", size.width, size.height)
                          .WithKind(base::ErrorKind::kInvalidArgument));
  }
  // Example: a 200×120 picture gives a side of 120; only its top-left 120×120 square is kept.
  const int side = std::min(size.width, size.height);
  auto made = blank(side);
  if (!made) return base::Fail(made.error());
  auto& [bmp, canvas] = *made;
  (void)canvas->SetPixelOffsetMode(kivo::kPixelOffsetModeHalf);
  auto path = kivo::NewGDIPlusPath(kivo::kFillModeAlternate);
  if (!path) {
    base::stdlog::Printf("NewGDIPlusPath error: %v", path.error());
    return base::Fail(path.error());
  }
  if (base::Error err = (*path)->AddEllipse(square(side))) {
    base::stdlog::Printf("AddEllipse error: %v", err);
    return base::Fail(err);
  }
  // Replacing the clip with the ellipse means only pixels inside the circle are drawn; the rest
  // stays transparent from blank.
  if (base::Error err = canvas->SetClipPath(**path, kivo::kCombineModeReplace)) {
    base::stdlog::Printf("SetClipPath error: %v", err);
    return base::Fail(err);
  }
  // The source and destination rectangles are the same, so the square is copied without scaling.
  if (base::Error err = canvas->DrawGDIPlusBitmapWithSourceRectangle(**decoded, square(side), square(side))) {
    base::stdlog::Printf("DrawBitmapWithSourceRectangle error: %v", err);
    return base::Fail(err);
  }
  canvas.reset();
  // Without an address the badge is returned but not cached.
  if (address.empty()) return badgePtr(std::make_shared<userBadge>(std::move(bmp)));
  // If another task stored first, its badge is returned and this one is dropped.
  return store(std::string(address), std::make_shared<userBadge>(std::move(bmp)));
}

}  // namespace orvane::ui
