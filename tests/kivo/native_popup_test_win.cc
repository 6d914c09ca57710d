// Win32 only: what a real popup does with an owner-drawn action, and the real
// clipboard.
#include <gtest/gtest.h>

#include <thread>

#include "base/win/windows_lean.h"

#include <string>
#include <vector>

#include "base/utf.h"
#include "kivo/action.h"
#include "kivo/clipboard.h"
#include "kivo/main_window.h"
#include "kivo/notify_icon.h"
#include "kivo/owner_draw.h"

namespace orvane::kivo {
namespace {

// Records the contexts it is given; ends the menu once it has drawn.
class RecordingItem final : public OwnerDrawHandler {
 public:
  static constexpr Size kContent{120, 30};
  struct Measured {
    Action* action;
    bool fonts, theme, canvas, window;
    int padding;
  };
  struct Drawn {
    Action* action;
    Rect rect;
    int state_id;
    bool canvas, window;
  };
  Size OnMeasure(Action& action, MeasureContext& ctx) override {
    measured.push_back({&action, ctx.NormalFont && ctx.BoldFont && ctx.ThemeFont, ctx.Theme != nullptr,
                        ctx.Canvas != nullptr, ctx.Window != nullptr, ctx.Padding});
    return kContent;
  }
  void OnDraw(Action& action, DrawContext& ctx) override {
    drawn.push_back({ctx.Action, ctx.Rectangle, ctx.ThemeStateID, ctx.Canvas != nullptr, ctx.Window != nullptr});
    ::EndMenu();  // the popup's own loop ends; nobody has to click
  }
  std::vector<Measured> measured;
  std::vector<Drawn> drawn;
};

TEST(NativePopupTest, OwnerDrawnActionIsMeasuredAndDrawnWithItsOwnContexts) {
  auto mw = NewMainWindow("kivo popup");
  ASSERT_TRUE(mw.has_value()) << mw.error().message();
  auto ni = NewNotifyIconWithGUID(*ParseGuid("{6A1D2E3F-4B5C-4D7E-8F90-A1B2C3D4E5F6}"));
  ASSERT_TRUE(ni.has_value()) << ni.error().message();
  ActionList& list = (*ni)->ContextMenu().Actions();
  ActionPtr plain = NewAction(), drawn = NewAction();
  ASSERT_FALSE(plain->SetText("plain"));
  ASSERT_FALSE(drawn->SetText("drawn"));
  auto item = std::make_shared<RecordingItem>();
  drawn->SetOwnerDraw(item);
  ASSERT_FALSE(list.Add(plain));
  ASSERT_FALSE(list.Add(drawn));

  (*mw)->Synchronize([&] {
    (*ni)->HandleContextMenuRequest(50, 50);
    Exit(0);
  });
  EXPECT_EQ((*mw)->Run(), 0);

  ASSERT_FALSE(item->measured.empty()) << "WM_MEASUREITEM never reached the handler";
  for (const auto& m : item->measured) {
    EXPECT_EQ(m.action, drawn.get()) << "measured for another item";
    EXPECT_TRUE(m.fonts && m.theme && m.canvas && m.window);
    EXPECT_GT(m.padding, 0);
  }
  ASSERT_FALSE(item->drawn.empty()) << "WM_DRAWITEM never reached the handler";
  const auto& d = item->drawn.front();
  EXPECT_EQ(d.action, drawn.get());
  EXPECT_TRUE(d.canvas && d.window);
  EXPECT_EQ(d.state_id, kMenuStateNormal);
  EXPECT_GE(d.rect.width, RecordingItem::kContent.width) << "the content rectangle lost width to the margins";
  EXPECT_EQ(d.rect.height, RecordingItem::kContent.height) << "the margins are outside the content";
  EXPECT_GT(d.rect.x, 0) << "the check column lies left of the content";
  ASSERT_FALSE((*ni)->Dispose());
}

// The clipboard is opened with the main window as owner, waits briefly for a
// program that holds it open, and fails (to be logged) when it stays held.
TEST(NativePopupTest, ClipboardHasAnOwnerAndWaitsForAnotherHolder) {
  auto mw = NewMainWindow("kivo clipboard owner");
  ASSERT_TRUE(mw.has_value());
  HWND owner = static_cast<HWND>((*mw)->Handle());
  ASSERT_FALSE(clipboard::Clear(owner));
  ASSERT_FALSE(clipboard::SetText(owner, "100.64.0.7"));
  EXPECT_EQ(::GetClipboardOwner(), owner);
  EXPECT_EQ(clipboard::Text().value_or("<none>"), "100.64.0.7");

  // Another thread holds it open: released soon, the copy goes through.
  auto holdFor = [](DWORD millis, HANDLE opened) {
    return std::thread([millis, opened] {
      if (::OpenClipboard(nullptr)) {
        ::SetEvent(opened);
        ::Sleep(millis);  // the other program's own work, not a wait for an outcome
        ::CloseClipboard();
      } else {
        ::SetEvent(opened);
      }
    });
  };
  HANDLE opened = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread brief = holdFor(60, opened);
  ASSERT_EQ(::WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(clipboard::Clear(owner));
  EXPECT_FALSE(clipboard::SetText(owner, "100.64.0.8"));
  brief.join();
  EXPECT_EQ(clipboard::Text().value_or("<none>"), "100.64.0.8");

  // Held past the retries: an error, nothing stored.
  ::ResetEvent(opened);
  std::thread longer = holdFor(3000, opened);
  ASSERT_EQ(::WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
  base::Error err = clipboard::SetText(owner, "100.64.0.9");
  EXPECT_TRUE(err.message().starts_with("kivo: OpenClipboard: ")) << err.message();
  longer.join();
  ::CloseHandle(opened);
  EXPECT_EQ(clipboard::Text().value_or("<none>"), "100.64.0.8");
}

TEST(NativePopupTest, ClipboardHoldsTheTextAsUnicodeAndClears) {
  auto mw = NewMainWindow("kivo clipboard");
  ASSERT_TRUE(mw.has_value());
  const std::string text = "100.64.0.1 \xE2\x9C\x93 fd7a::1";  // with a check mark, beyond Latin-1
  ASSERT_FALSE(clipboard::SetText((*mw)->Handle(), text));
  EXPECT_EQ(clipboard::Text().value_or("<none>"), text);

  // Read the system's copy directly: format 13 (CF_UNICODETEXT) holds it.
  ASSERT_TRUE(::OpenClipboard(nullptr));
  HANDLE data = ::GetClipboardData(13);
  std::wstring stored;
  if (data) {
    if (auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
      stored = p;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  EXPECT_EQ(stored, base::Utf8ToWide(text));

  ASSERT_FALSE(clipboard::Clear((*mw)->Handle()));
  auto after = clipboard::Text();
  ASSERT_FALSE(after.has_value());
  EXPECT_TRUE(base::Is(after.error(), base::ErrorKind::kNotExist));
}

}  // namespace
}  // namespace orvane::kivo
