/*
 * Draws one profile entry of the account menu and loads its avatar. OnMeasure sizes the entry as
 * padding plus badge plus the wider of the two names, with the taller of badge and both lines;
 * OnDraw paints the badge, then both names into one rectangle, one aligned to its top and one to
 * its bottom. The avatar slot is shared between the UI thread and a background task under a mutex.
 * loadAvatar checks the badge cache, serializes loads per address, fetches from the store and
 * decodes, and newUserMenuRenderer starts that task only when no cached badge is ready.
 */
#include "win/ui/menus/profile_renderer.h"

#include <algorithm>
#include <set>

#include "kivo/dpi_cache.h"
#include "kivo/theme.h"

namespace orvane::ui {
namespace {

constexpr uint32_t kTopLine = kivo::kDrawTextSingleLine;
// Same rectangle as the top line, pushed to its bottom edge.
constexpr uint32_t kBottomLine = kivo::kDrawTextSingleLine | kivo::kDrawTextBottom;

kivo::Size measure(kivo::MeasureContext& ctx, kivo::Font* font, std::string_view text) {
  // Missing theme, canvas or font, or a failed extent, gives a zero size, so the entry is still as
  // wide and tall as the badge.
  if (!ctx.Theme || !ctx.Canvas || !font) return {};
  auto size = ctx.Theme->TextExtent(*ctx.Canvas, *font, kivo::kMenuPartPopupItem, 0, text, kTopLine);
  return size ? *size : kivo::Size{};
}

// Addresses whose picture did not decode, so the line is written once.
bool firstFailure(const std::string& address) {
  static std::mutex mu;
  static std::set<std::string>* seen = new std::set<std::string>;
  std::lock_guard lock(mu);
  // The insert's second field is true only the first time an address is seen in the process.
  return seen->insert(address).second;
}

}  // namespace

userMenuRenderer::userMenuRenderer(std::string displayName, std::string loginName, badgePtr initial)
    : displayName_(std::move(displayName)), loginName_(std::move(loginName)), avatar_(std::move(initial)) {}

badgePtr userMenuRenderer::avatar() const {
  std::lock_guard lock(mu_);
  return avatar_;
}

void userMenuRenderer::setAvatar(badgePtr b) {
  std::lock_guard lock(mu_);
  avatar_ = std::move(b);
}

kivo::Size userMenuRenderer::OnMeasure(kivo::Action&, kivo::MeasureContext& ctx) {
  // 96 is the DPI used when the context has no canvas.
  const int dpi = ctx.Canvas ? ctx.Canvas->DPI() : 96;
  const int s = badgeSize(dpi);
  kivo::Size name = measure(ctx, ctx.BoldFont, displayName_);
  kivo::Size login = measure(ctx, ctx.NormalFont, loginName_);
  // With padding 4, badge 32, name width 100 and login width 80, the entry is 136 wide and max(32,
  // 16 + 16) = 32 high for 16-high lines.
  return kivo::Size{ctx.Padding + s + std::max(name.width, login.width), std::max(s, name.height + login.height)};
}

void userMenuRenderer::OnDraw(kivo::Action&, kivo::DrawContext& ctx) {
  if (!ctx.Canvas) return;
  badgePtr av = avatar();
  const int dpi = ctx.Canvas->DPI();
  const int s = badgeSize(dpi);
  badgePtr scaled = kivo::InstanceForDPI(av, dpi);
  const kivo::Rect& r = ctx.Rectangle;
  {
    auto gc = kivo::NewGDIPlusCanvasFromCanvas(*ctx.Canvas);
    if (!gc) return;
    if (scaled) {
      // The badge is centred vertically: a row 40 high with a 32 badge starts it 4 below the top.
      scaled->drawInto(**gc, kivo::RectF{static_cast<float>(r.x), static_cast<float>(r.y + (r.height - s) / 2),
                                         static_cast<float>(s), static_cast<float>(s)});
    }
  }  // the GDI+ canvas is released before GDI draws the text
  if (!ctx.Theme) return;
  // The text starts right of the badge and padding, so both names share this rectangle.
  kivo::Rect text{r.x + s + ctx.Padding, r.y, r.width - s - ctx.Padding, r.height};
  if (ctx.BoldFont) {
    (void)ctx.Theme->DrawText(*ctx.Canvas, *ctx.BoldFont, kivo::kMenuPartPopupItem, ctx.ThemeStateID, displayName_,
                              kTopLine, 0, text);
  }
  if (ctx.NormalFont) {
    (void)ctx.Theme->DrawText(*ctx.Canvas, *ctx.NormalFont, kivo::kMenuPartPopupItem, ctx.ThemeStateID, loginName_,
                              kBottomLine, 0, text);
  }
}

base::Result<badgePtr> loadAvatar(const std::string& address, const avatarLoading& loading) {
  // A cached badge is returned without a store.
  if (badgePtr b = cachedUserBadge(address)) return b;
  if (!loading.store) return base::Fail(base::Error("no avatar store", base::ErrorKind::kUnsupported));
  auto loadingLock = lockAvatarLoad(address);
  // A load for the same address that held the lock first may have filled the cache.
  if (badgePtr b = cachedUserBadge(address)) return b;  // made while this waited
  auto picture = loading.store->getAvatarImage(loading.ctx, address);
  if (!picture) return base::Fail(picture.error());
  auto b = newUserBadgeFromPicture(address, picture->bytes);
  if (!b) {
    // An error page is expected not to decode; a picture that does not is worth one line.
    bool ok = picture->status >= 200 && picture->status < 300;
    if (ok && loading.logf && firstFailure(address)) {
      base::Log(loading.logf, "avatar picture %q not usable: %v", address, b.error());
    }
    return base::Fail(b.error());
  }
  return b;
}

std::shared_ptr<userMenuRenderer> newUserMenuRenderer(const netmap::UserProfile& user, const avatarLoading& loading) {
  // The letter disc from the display name and user ID shows until a picture arrives.
  auto r = std::make_shared<userMenuRenderer>(user.DisplayName, user.LoginName, newDefaultBadge(user.DisplayName, user.ID));
  if (user.ProfilePicURL.empty()) return r;
  if (badgePtr cached = cachedUserBadge(user.ProfilePicURL)) {
    r->setAvatar(std::move(cached));
    return r;
  }
  // Without a task runner or store the letter disc stays for good.
  if (!loading.go || !loading.store) return r;
  std::weak_ptr<userMenuRenderer> weak = r;
  // The task holds a weak reference, so a closed menu does not keep the renderer alive and its
  // badge is simply dropped.
  loading.go([weak, address = user.ProfilePicURL, loading] {
    auto b = loadAvatar(address, loading);
    if (!b) return;  // the letter disc stays
    if (auto self = weak.lock()) self->setAvatar(std::move(*b));
  });
  return r;
}

}  // namespace orvane::ui
