// Badges under Wine with the real GDI+: a PNG avatar decoded and cut to a
// circle, drawn into an owner-drawn entry (pixels read back from the device
// context), and the entry's text kept for screen readers.
#include <gtest/gtest.h>

#include "base/win/windows_lean.h"

#include "base/utf.h"
#include "kivo/action.h"
#include "kivo/menu.h"
#include "kivo/win32/canvas_native.h"
#include "kivo/win32/native_menu_win.h"
#include "servers/avatar_host.h"
#include "win/ui/menus/badges.h"
#include "win/ui/menus/profile_renderer.h"

namespace orvane::ui {
namespace {

// Same opaque 0xAARRGGBB colours as the headless tests; Rgb below compares only the low 24 bits.
constexpr uint32_t kRed = 0xFFE01010, kBlue = 0xFF1010E0;
uint32_t LeftRed(int x, int) { return x < 100 ? kRed : kBlue; }

// A 32-bit top-down DIB selected into a memory DC, filled white.
class Surface {
 public:
  Surface(int w, int h) : w_(w), h_(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row y starts at bits_[y * w].
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc_ = ::CreateCompatibleDC(nullptr);
    // CreateDIBSection hands back a pointer to the pixels, which Rgb reads directly.
    bmp_ = ::CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    // The previous object is kept so the destructor can select it back before deleting the bitmap,
    // which GDI will not delete while it is selected into a DC.
    old_ = ::SelectObject(dc_, bmp_);
    // White with a zero alpha byte, so untouched pixels read as 0xFFFFFF after masking.
    for (int i = 0; i < w * h; ++i) bits_[i] = 0x00FFFFFF;
  }
  ~Surface() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bmp_);
    ::DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // GdiFlush makes batched GDI drawing reach the bits before they are read; the alpha byte is
  // dropped so results compare as RGB.
  uint32_t Rgb(int x, int y) const {
    ::GdiFlush();
    return bits_[y * w_ + x] & 0xFFFFFF;
  }

 private:
  int w_, h_;
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

TEST(BadgesWinTest, PngAvatarIsDecodedAndCutToACircle) {
  // GDI+ decodes the PNG; the 200×100 red-left picture must give a 100×100 circle cut from the
  // left square, so x = 95 is still red.
  auto b = newUserBadgeFromPicture("memory:png-wide", testing::MakePng(200, 100, LeftRed));
  ASSERT_TRUE(b) << b.error().message();
  auto avatar = std::dynamic_pointer_cast<userBadge>(*b);
  ASSERT_TRUE(avatar && avatar->bitmap());
  EXPECT_EQ(avatar->bitmap()->Size(), (kivo::Size{100, 100}));
  EXPECT_EQ(*avatar->bitmap()->PixelAt(50, 50), kRed);
  EXPECT_EQ(*avatar->bitmap()->PixelAt(95, 50), kRed) << "cut from the left square";
  EXPECT_EQ(*avatar->bitmap()->PixelAt(1, 1) >> 24, 0u);
  EXPECT_EQ(*avatar->bitmap()->PixelAt(98, 98) >> 24, 0u);
}

TEST(BadgesWinTest, JpegAvatarIsDecodedAndCutToACircle) {
  auto b = newUserBadgeFromPicture("memory:jpeg-wide", testing::SampleJpeg());
  ASSERT_TRUE(b) << b.error().message();
  auto avatar = std::dynamic_pointer_cast<userBadge>(*b);
  ASSERT_TRUE(avatar && avatar->bitmap());
  EXPECT_EQ(avatar->bitmap()->Size(), (kivo::Size{100, 100}));
  // JPEG is lossy: the centre is red within a few steps per channel.
  uint32_t c = *avatar->bitmap()->PixelAt(50, 50);
  // Alpha must be fully opaque, and each channel may drift by up to 8 steps from E0, 10, 10.
  EXPECT_EQ(c >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>(c >> 16 & 0xFF), 0xE0, 8);
  EXPECT_NEAR(static_cast<int>(c >> 8 & 0xFF), 0x10, 8);
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 0x10, 8);
  EXPECT_EQ(*avatar->bitmap()->PixelAt(1, 1) >> 24, 0u);
}

TEST(BadgesWinTest, BrokenPicturesAreRefusedByTheDecoder) {
  std::string png = testing::MakePng(16, 16, LeftRed);
  // Half of a valid PNG must be refused, as must a page of text.
  EXPECT_FALSE(newUserBadgeFromPicture("memory:png-cut", png.substr(0, png.size() / 2)));
  EXPECT_FALSE(newUserBadgeFromPicture("memory:html", "<html>404</html>"));
}

TEST(BadgesWinTest, AvatarIsDrawnIntoTheOwnerDrawnEntry) {
  auto b = newUserBadgeFromPicture("memory:png-entry", testing::MakePng(64, 64, LeftRed));
  ASSERT_TRUE(b) << b.error().message();
  netmap::UserProfile user{netmap::UserID{4567}, "anna@example.com", "Anna", ""};
  // Empty loading settings; the avatar is set directly from the decoded picture instead.
  auto renderer = newUserMenuRenderer(user, {});
  renderer->setAvatar(*b);

  Surface s(300, 60);
  auto native = std::make_unique<kivo::Canvas::Native>();
  native->hdc = s.dc();
  native->dpi = 96;
  kivo::Canvas canvas(std::move(native));
  auto normal = kivo::Font::MenuFont(96, false), bold = kivo::Font::MenuFont(96, true);
  ASSERT_TRUE(normal && bold);
  auto theme = kivo::Theme::Open(nullptr, L"MENU", 96);
  // A missing theme is tolerated here by passing null; 6 is also the DrawContext padding below.
  kivo::MeasureContext mc{theme ? theme->get() : nullptr, nullptr, &canvas, normal->get(), bold->get(), normal->get(), 6};
  auto action = kivo::NewAction();
  kivo::Size size = renderer->OnMeasure(*action, mc);
  // 32 is badgeSize(96); the width must exceed padding plus badge, so the text lines are counted
  // too.
  EXPECT_GE(size.height, 32);
  EXPECT_GT(size.width, 6 + 32);

  kivo::DrawContext dc;
  dc.Action = action.get();
  dc.Theme = mc.Theme;
  dc.ThemeStateID = kivo::kMenuStateNormal;
  dc.Canvas = &canvas;
  dc.NormalFont = normal->get();
  dc.BoldFont = bold->get();
  // At 96 DPI the badge is 32 pixels, drawn from the rectangle's left edge and centred in its
  // 40-pixel height.
  dc.Rectangle = kivo::Rect{10, 4, 280, 40};
  dc.Padding = 6;
  renderer->OnDraw(*action, dc);
  // The badge square is (10, 4 + (40 - 32) / 2, 32, 32).
  EXPECT_EQ(s.Rgb(10 + 16, 8 + 16), kRed & 0xFFFFFF) << "the picture at the circle's centre";
  EXPECT_EQ(s.Rgb(10, 8), 0xFFFFFFu) << "corners stay transparent over the background";
  EXPECT_EQ(s.Rgb(10 + 31, 8 + 31), 0xFFFFFFu);
}

TEST(BadgesWinTest, OwnerDrawnEntryKeepsItsTextForScreenReaders) {
  auto menu = kivo::NewMenu();
  ASSERT_TRUE(menu);
  auto action = kivo::NewAction();
  // SetText and Add return an error value, so false here means success.
  ASSERT_FALSE(action->SetText("Anna: anna@example.com"));
  // The owner-draw renderer is attached after the text, and the text must still reach the native
  // menu.
  action->SetOwnerDraw(newUserMenuRenderer(netmap::UserProfile{netmap::UserID{1}, "anna@example.com", "Anna", ""}, {}));
  ASSERT_FALSE((*menu)->Actions().Add(action));
  HMENU h = kivo::win32::HmenuOf(**menu);
  wchar_t buf[128] = {};
  // Reading item 0 by position returns its stored string even though the item is owner-drawn.
  int n = ::GetMenuStringW(h, 0, buf, 128, MF_BYPOSITION);
  EXPECT_EQ(base::WideToUtf8(std::wstring_view(buf, n)), "Anna: anna@example.com");
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE;
  ASSERT_TRUE(::GetMenuItemInfoW(h, 0, TRUE, &mii));
  EXPECT_NE(mii.fType & MFT_OWNERDRAW, 0u);
}

}  // namespace
}  // namespace orvane::ui
