// Badges and the profile entries' renderer on the headless toolkit: palette
// and sizes, the shared badge cache, the disc and the round avatar in pixels,
// and the avatar coming through the HTTP cache from a local picture host.
#include "win/ui/menus/badges.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "kivo/action.h"
#include "kivo/canvas.h"
#include "kivo/dpi_cache.h"
#include "kivo/headless/surface.h"
#include "net/httpcache/md5.h"
#include "servers/avatar_host.h"
#include "support/poll_until.h"
#include "win/ui/menus/avatar_store.h"
#include "win/ui/menus/profile_renderer.h"

namespace orvane::kivo::headless {
// The headless canvas and its backing surface, so the renderer test can draw at a chosen DPI and
// read pixels back.
std::unique_ptr<Canvas> NewSurfaceCanvas(int dpi, int width, int height);
std::shared_ptr<Surface> SurfaceOf(Canvas& canvas);
}  // namespace orvane::kivo::headless

namespace orvane::ui {
namespace {

namespace fs = std::filesystem;
using netmap::UserID;
using testing::PollUntil;

// Colours are 0xAARRGGBB, so both are fully opaque and a pixel's alpha is its value shifted right
// by 24.
constexpr uint32_t kRed = 0xFFE01010, kBlue = 0xFF1010E0;
// Left half red, right half blue.
uint32_t LeftRed(int x, int) { return x < 100 ? kRed : kBlue; }

TEST(BadgeTest, PaletteIndexAndSizeTables) {
  // Expected indexes are written as expressions: 55 % 15 is 10, (49 ^ 50) % 15 is 3 and (45 ^ 49)
  // % 15 is 13, so each lies in 0..14, a negative ID included.
  const std::pair<int64_t, int> indexes[] = {{0, 3}, {4567, 0}, {7, 55 % 15}, {12, (49 ^ 50) % 15}, {-1, (45 ^ 49) % 15}};
  for (auto [id, want] : indexes) EXPECT_EQ(paletteIndex(UserID{id}), want) << id;
  // Index 3 belongs to UserID 0, and the disc test expects this colour again at its centre.
  EXPECT_EQ(paletteColor(3), 0xFFA13821u);
  EXPECT_EQ(paletteColor(6), paletteColor(12));
  // Each expected size is the DPI divided by three: 96 gives 32, 144 gives 48, 72 gives 24.
  const std::pair<int, int> sizes[] = {{96, 32}, {120, 40}, {144, 48}, {168, 56}, {192, 64}, {72, 24}};
  for (auto [dpi, want] : sizes) EXPECT_EQ(badgeSize(dpi), want) << dpi;
  // The initial is the first whole character, not its first byte, so two- and three-byte UTF-8
  // letters survive; case is kept and an empty name gives an empty initial.
  const std::pair<const char*, const char*> initials[] = {{"ana", "a"}, {"Émile", "É"}, {"日本", "日"}, {"", ""}};
  for (auto [name, want] : initials) EXPECT_EQ(badgeInitial(name), want) << name;
}

TEST(BadgeTest, SameInitialAndIndexShareOneDisc) {
  // 0 and 4567 differ in index (3, 0); 4567 and 7654 share index 0.
  badgePtr a = newDefaultBadge("Anna", UserID{4567});
  // Different name and ID, but the same initial "A" and the same index 0, so the shared cache
  // returns the same pointer.
  EXPECT_EQ(newDefaultBadge("Alex", UserID{7654}), a);
  EXPECT_NE(newDefaultBadge("Alex", UserID{0}), a);
  EXPECT_NE(newDefaultBadge("alex", UserID{7654}), a) << "case is kept";
  // An empty name has no key: never shared, never cached.
  EXPECT_NE(newDefaultBadge("", UserID{1}), newDefaultBadge("", UserID{1}));
  EXPECT_EQ(cachedUserBadge(""), nullptr);
}

TEST(BadgeTest, DiscIsDrawnForItsDpiWithTransparentCorners) {
  auto disc = std::dynamic_pointer_cast<defaultBadge>(newDefaultBadge("Zed", UserID{0}));
  ASSERT_TRUE(disc);
  badgePtr at144 = kivo::InstanceForDPI(badgePtr(disc), 144);
  EXPECT_EQ(kivo::InstanceForDPI(badgePtr(disc), 96), disc) << "its own DPI gives the badge itself";
  // A second lookup at 144 returns the first copy, so each DPI is built once and kept.
  EXPECT_EQ(kivo::InstanceForDPI(badgePtr(disc), 144), at144) << "one copy per DPI";
  auto big = std::dynamic_pointer_cast<defaultBadge>(at144);
  ASSERT_TRUE(big);
  big->draw();
  ASSERT_TRUE(big->bitmap());
  // 48 is badgeSize(144); the centre takes palette colour 3 because UserID 0 has index 3, and both
  // corners fall outside the circle, so their alpha is zero.
  EXPECT_EQ(big->bitmap()->Size(), (kivo::Size{48, 48}));
  EXPECT_EQ(*big->bitmap()->PixelAt(24, 24), 0xFFA13821u);
  EXPECT_EQ(*big->bitmap()->PixelAt(0, 0) >> 24, 0u);
  EXPECT_EQ(*big->bitmap()->PixelAt(47, 47) >> 24, 0u);
}

TEST(BadgeTest, WidePictureBecomesARoundBadgeCutFromItsLeftSquare) {
  const std::string address = "memory:wide";
  // The 200×100 picture is red for x below 100 and blue beyond, so red near the badge's right edge
  // shows the crop took the left 100×100 square.
  auto b = newUserBadgeFromPicture(address, testing::MakeBmp(200, 100, LeftRed));
  ASSERT_TRUE(b) << b.error().message();
  // A decoded picture is cached under its address, so a later lookup with that address returns the
  // same badge.
  EXPECT_EQ(cachedUserBadge(address), *b);
  auto avatar = std::dynamic_pointer_cast<userBadge>(*b);
  ASSERT_TRUE(avatar && avatar->bitmap());
  // The avatar keeps the square's 100-pixel size; only the per-DPI copy below is scaled to
  // badgeSize, 48 at 144 DPI.
  EXPECT_EQ(avatar->bitmap()->Size(), (kivo::Size{100, 100}));
  EXPECT_EQ(*avatar->bitmap()->PixelAt(50, 50), kRed);
  EXPECT_EQ(*avatar->bitmap()->PixelAt(98, 50), kRed) << "the right half of the picture is not used";
  // Points 2 pixels in from the corners lie outside the inscribed circle and must be fully
  // transparent.
  EXPECT_EQ(*avatar->bitmap()->PixelAt(2, 2) >> 24, 0u);
  EXPECT_EQ(*avatar->bitmap()->PixelAt(97, 97) >> 24, 0u);
  auto copy = std::dynamic_pointer_cast<userBadge>(kivo::InstanceForDPI(*b, 144));
  ASSERT_TRUE(copy && copy->bitmap());
  EXPECT_EQ(copy->bitmap()->Size(), (kivo::Size{48, 48}));
}

TEST(BadgeTest, PicturesThatDoNotDecodeAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string huge = testing::MakeBmp(2, 2, LeftRed);
  // In the BMP info header the width is a little-endian 32-bit value in bytes 18 to 21; clearing
  // the 2 in byte 18 and setting byte 20 gives 0x00010000.
  huge[18] = '\x00';  // width 0x10000: the decoder must not be asked to hold it
  huge[20] = '\x01';
  const Case cases[] = {
      {"html", "<html>not found</html>"},
      {"truncated", testing::MakeBmp(8, 8, LeftRed).substr(0, 80)},
      {"huge", huge},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(newUserBadgeFromPicture(std::string("memory:") + c.name, c.bytes)) << c.name;
    EXPECT_EQ(cachedUserBadge(std::string("memory:") + c.name), nullptr) << c.name;
  }
}

// Each test gets its own on-disk avatar store in a temporary directory, a task runner, captured
// log lines and a local picture host that tests fill with Serve.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvane-avatars-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));  // runs side by side never share it
    fs::remove_all(dir_);
    store_ = std::make_unique<avatarStore>(dir_.string());
    loading_.store = store_.get();
    // Because the task runs inline, loading has finished when newUserMenuRenderer returns, so
    // tests can check avatar() at once.
    loading_.go = [](std::function<void()> fn) { fn(); };  // inline: the test is the task
    // Log lines are captured so tests can require silence or exactly one report.
    loading_.logf = [this](const base::LogLine& l) { lines_.emplace_back(l.text); };
  }
  void TearDown() override { fs::remove_all(dir_); }

  // ID 4567 has palette index 0; the 16-character login is the wider line used in the width check.
  netmap::UserProfile User(std::string picture) {
    netmap::UserProfile u;
    u.ID = UserID{4567};
    u.DisplayName = "Anna";
    u.LoginName = "anna@example.com";
    u.ProfilePicURL = std::move(picture);
    return u;
  }

  fs::path dir_;
  std::unique_ptr<avatarStore> store_;
  avatarLoading loading_;
  std::vector<std::string> lines_;
  testing::AvatarHost host_;
};

TEST_F(RendererTest, AvatarReplacesTheDiscAndIsDrawnIntoTheEntry) {
  // max-age lets the HTTP cache keep the response; the store names its file by the MD5 hex of the
  // URL, as the check below expects.
  host_.Serve("/anna.bmp", testing::AvatarPicture{200, "image/bmp", testing::MakeBmp(200, 100, LeftRed),
                                                  {{"Cache-Control", "max-age=3600"}}});
  auto r = newUserMenuRenderer(User(host_.Url("/anna.bmp")), loading_);
  ASSERT_TRUE(std::dynamic_pointer_cast<userBadge>(r->avatar()));
  EXPECT_TRUE(fs::is_regular_file(dir_ / httpcache::Md5Hex(host_.Url("/anna.bmp")))) << "kept in the store";

  auto canvas = kivo::headless::NewSurfaceCanvas(144, 300, 60);
  auto theme = kivo::Theme::Open(nullptr, L"MENU", 144);
  auto bold = kivo::Font::MenuFont(144, true), normal = kivo::Font::MenuFont(144, false);
  ASSERT_TRUE(theme && bold && normal);
  kivo::MeasureContext mc{theme->get(), nullptr, canvas.get(), normal->get(), bold->get(), normal->get(), 9};
  auto action = kivo::NewAction();
  kivo::Size size = r->OnMeasure(*action, mc);
  // badgeSize(144) is 48, so the entry must be at least that tall.
  EXPECT_GE(size.height, 48) << "at 144 DPI the entry fits a 48-pixel badge";
  // Padding + badge + the wider of the two lines (the login, 16 units of 9 pixels).
  EXPECT_EQ(size.width, 9 + 48 + 16 * 9);

  kivo::DrawContext dc;
  dc.Action = action.get();
  dc.Theme = theme->get();
  dc.Canvas = canvas.get();
  dc.NormalFont = normal->get();
  dc.BoldFont = bold->get();
  dc.Rectangle = kivo::Rect{10, 2, 280, 56};
  dc.Padding = 9;
  r->OnDraw(*action, dc);
  auto surface = kivo::headless::SurfaceOf(*canvas);
  // Surface pixels are row-major, one row of width pixels after another, in the same 0xAARRGGBB
  // form as the colours above.
  auto px = [&](int x, int y) { return surface->pixels[static_cast<size_t>(y) * surface->width + x]; };
  // The badge square is (10, 2 + (56 - 48) / 2, 48, 48).
  EXPECT_EQ(px(10 + 24, 6 + 24), kRed);
  EXPECT_EQ(px(10, 6) >> 24, 0u) << "transparent corner";
  EXPECT_EQ(px(10 + 47, 6 + 47) >> 24, 0u);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(RendererTest, ErrorPageLeavesTheDiscSilentlyAndABrokenPictureLogsOnce) {
  // Nothing is served at /missing.png; that outcome keeps the disc and writes no log line.
  auto errorPage = newUserMenuRenderer(User(host_.Url("/missing.png")), loading_);
  EXPECT_TRUE(std::dynamic_pointer_cast<defaultBadge>(errorPage->avatar()));
  EXPECT_TRUE(lines_.empty());

  // Only the PNG signature followed by text, so the response arrives but cannot be decoded.
  host_.Serve("/broken.png", testing::AvatarPicture{200, "image/png", "\x89PNG\r\n\x1a\ncut short", {}});
  const std::string broken = host_.Url("/broken.png");
  // Two renderers for the same broken address must produce one log line, not one each.
  for (int i = 0; i < 2; ++i) {
    auto r = newUserMenuRenderer(User(broken), loading_);
    EXPECT_TRUE(std::dynamic_pointer_cast<defaultBadge>(r->avatar()));
  }
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_TRUE(lines_[0].starts_with("avatar picture \"" + broken + "\" not usable: ")) << lines_[0];
}

// Menu refreshes make new renderers while the first download still runs:
// they wait for it and share its badge, so the picture is fetched once.
TEST_F(RendererTest, RenderersMadeDuringADownloadFetchThePictureOnce) {
  constexpr int kRenderers = 6;
  host_.Serve("/slow.bmp", testing::AvatarPicture{200, "image/bmp", testing::MakeBmp(40, 40, LeftRed),
                                                  {{"Cache-Control", "max-age=3600"}}});
  const std::string address = host_.Url("/slow.bmp");
  std::vector<std::jthread> tasks;
  std::atomic<int> started{0};
  // Each go call now starts a jthread, so loads run beside the test; started counts tasks that
  // have begun.
  loading_.go = [&](std::function<void()> fn) {
    tasks.emplace_back([&started, fn = std::move(fn)] {
      ++started;
      fn();
    });
  };
  // Hold keeps the host from answering, so every renderer is created while the first download is
  // still open.
  host_.Hold();
  std::vector<std::shared_ptr<userMenuRenderer>> renderers;
  for (int i = 0; i < kRenderers; ++i) renderers.push_back(newUserMenuRenderer(User(address), loading_));
  ASSERT_TRUE(PollUntil(std::chrono::seconds(20), "the first request", [&] { return host_.Count("/slow.bmp") >= 1; }));
  ASSERT_TRUE(PollUntil(std::chrono::seconds(20), "every task started", [&] { return started == kRenderers; }));
  // Time for a second request to arrive if the others did not wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  host_.Release();
  // jthread destructors join, so all loads have finished before the request count and the avatars
  // are read.
  tasks.clear();  // joined
  EXPECT_EQ(host_.Count("/slow.bmp"), 1);
  badgePtr first = renderers.front()->avatar();
  ASSERT_TRUE(std::dynamic_pointer_cast<userBadge>(first));
  for (const auto& r : renderers) EXPECT_EQ(r->avatar(), first) << "one badge shared by every renderer";
}

TEST_F(RendererTest, StoredPictureShowsWithTheHostGone) {
  std::string address;
  {
    // The host lives only in this block, so it is gone before the second store is opened.
    testing::AvatarHost host;
    host.Serve("/p.bmp", testing::AvatarPicture{200, "image/bmp", testing::MakeBmp(40, 40, LeftRed),
                                                {{"Cache-Control", "max-age=3600"}}});
    address = host.Url("/p.bmp");
    ASSERT_TRUE(store_->getAvatarImage(base::Context::Background(), address));
  }
  // A new run (a new store over the same directory), with the host gone.
  avatarStore again(dir_.string());
  // loading_ now reads through the second store, which must find the picture on disk because the
  // host can no longer answer.
  loading_.store = &again;
  auto b = loadAvatar(address, loading_);
  ASSERT_TRUE(b) << b.error().message();
  EXPECT_TRUE(std::dynamic_pointer_cast<userBadge>(*b));
}

}  // namespace
}  // namespace orvane::ui
