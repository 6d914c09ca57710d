// Checks the resources linked into orvane-ipn.exe as Windows reads them: the
// icon groups through LoadImageW and the raw group directories, the version
// resource through VerQueryValueW, the manifest through the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "win/resources/resource_ids.h"


namespace orvane::gui {
namespace {

using namespace ::orvane::resources;

using base::win::UniqueGdiObject;
using base::win::UniqueHicon;

// Which variant of icon a group holds: the program icon, or the dark, light or fallback picture of
// one tray state.
enum class Theme { kProgram, kDark, kLight, kFallback };

struct Group {
  int id;
  const char* name;
  Theme theme;
};

// Parallel arrays: kStateNames[i] labels the state kStates[i] in failure traces.
constexpr IconSetIds kStates[] = {kUpIconIds, kWorkingIconIds, kDownIconIds, kTunnelIconIds,
                                  kTunnelErrorIconIds};
constexpr const char* kStateNames[] = {"up", "working", "down", "tunnel", "tunnelError"};

// The program icon followed by three groups per state, giving 1 + 5 × 3 = 16 groups.
std::vector<Group> AllGroups() {
  std::vector<Group> groups{{kProgramIconId, "program", Theme::kProgram}};
  for (size_t i = 0; i < std::size(kStates); ++i) {
    groups.push_back({kStates[i].dark, kStateNames[i], Theme::kDark});
    groups.push_back({kStates[i].light, kStateNames[i], Theme::kLight});
    groups.push_back({kStates[i].fallback, kStateNames[i], Theme::kFallback});
  }
  return groups;
}

HMODULE Self() { return ::GetModuleHandleW(nullptr); }

// One loaded icon image: its colour bitmap's format and its pixels as
// top-down BGRA.
struct IconImage {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  std::vector<uint32_t> pixels;
};

// Loads from this executable's resources at exactly size by size; a failed load gives an empty
// handle, which callers assert on.
UniqueHicon LoadIconAt(int id, int size) {
  return UniqueHicon(static_cast<HICON>(
      ::LoadImageW(Self(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0)));
}

// Returns an empty image after recording a failure, so callers still get a value to check against.
IconImage ReadIcon(HICON icon) {
  IconImage image;
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) {
    ADD_FAILURE() << "GetIconInfo failed: " << ::GetLastError();
    return image;
  }
  // GetIconInfo hands out bitmaps the caller must delete; wrapping both frees them on every return
  // path. A monochrome icon has no colour bitmap and fails the test.
  UniqueGdiObject color(info.hbmColor);
  UniqueGdiObject mask(info.hbmMask);
  BITMAP bm{};
  if (!color || ::GetObjectW(color.get(), sizeof bm, &bm) != sizeof bm) {
    ADD_FAILURE() << "icon has no colour bitmap";
    return image;
  }
  image.width = bm.bmWidth;
  image.height = bm.bmHeight;
  image.bits_per_pixel = bm.bmBitsPixel;

  // Pixels are requested as a 32-bit top-down DIB whatever the bitmap's own depth, so pixels[y *
  // width + x] is row y from the top with alpha in the top byte; bits_per_pixel keeps the original
  // format.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bm.bmWidth;
  bi.bmiHeader.biHeight = -bm.bmHeight;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  image.pixels.resize(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
  // GetDIBits needs a device context for the conversion, so the screen DC is borrowed and released
  // right after.
  HDC screen = ::GetDC(nullptr);
  int lines = ::GetDIBits(screen, static_cast<HBITMAP>(color.get()), 0, bm.bmHeight,
                          image.pixels.data(), &bi, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  // Fewer copied scan lines than the height would leave part of pixels zero.
  EXPECT_EQ(lines, bm.bmHeight);
  return image;
}

// Alpha sits in the top byte of a BGRA value.
uint8_t Alpha(uint32_t bgra) { return static_cast<uint8_t>(bgra >> 24); }

// Converts an sRGB channel to linear light: up to 0.04045 it scales linearly, above it follows the
// 2.4 power curve, so 0 maps to 0 and 255 to 1.0.
double Linear(uint8_t channel) {
  double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// WCAG relative luminance of a BGRA pixel's colour.
double Luminance(uint32_t bgra) {
  return 0.2126 * Linear((bgra >> 16) & 0xff) + 0.7152 * Linear((bgra >> 8) & 0xff) +
         0.0722 * Linear(bgra & 0xff);
}

// Contrast ratio from 1 for equal luminances up to 21 for black against white; max and min make
// the argument order irrelevant.
double Contrast(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The taskbar colours the pictures are drawn for.
constexpr double kLightTaskbar = 0.896;  // #F3F3F3
constexpr double kDarkTaskbar = 0.0144;  // #202020

TEST(IconResourceTest, EveryGroupLoadsAtEachSizeAs32BitWithAlpha) {
  for (const Group& group : AllGroups()) {
    for (int size : {16, 32, 48, 256}) {
      SCOPED_TRACE(::testing::Message() << "group " << group.id << " (" << group.name
                                        << ") at " << size << " px");
      UniqueHicon icon = LoadIconAt(group.id, size);
      ASSERT_TRUE(icon) << "LoadImageW failed: " << ::GetLastError();
      IconImage image = ReadIcon(icon.get());
      EXPECT_EQ(image.width, size);
      EXPECT_EQ(image.height, size);
      EXPECT_EQ(image.bits_per_pixel, 32);
      // Only fully opaque pixels are counted; partly transparent edge pixels count toward neither
      // bound.
      size_t opaque = 0;
      for (uint32_t p : image.pixels) opaque += Alpha(p) == 255;
      // Opaque picture on a (partly) see-through ground; an image that lost
      // its alpha channel comes back all opaque or all clear.
      EXPECT_GT(opaque, 0u);
      EXPECT_LT(opaque, image.pixels.size());
    }
  }
}

#pragma pack(push, 2)
// Packed to 2 bytes to match the stored RT_GROUP_ICON layout: 14 bytes per entry after a 6-byte
// header, which the length check below relies on.
struct GroupIconEntry {
  BYTE width;  // 0 means 256
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
struct GroupIconDir {
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)

// The view points into the module's loaded resource and needs no freeing; any failed step gives an
// empty view.
std::string_view ResourceBytes(const wchar_t* type, int id) {
  HRSRC found = ::FindResourceW(Self(), MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  HGLOBAL loaded = ::LoadResource(Self(), found);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) return {};
  return {static_cast<const char*>(data), ::SizeofResource(Self(), found)};
}

TEST(IconResourceTest, GroupsHoldSixSizesWithTheLargestAsPng) {
  const std::set<int> want{16, 32, 48, 64, 128, 256};
  for (const Group& group : AllGroups()) {
    SCOPED_TRACE(::testing::Message() << "group " << group.id << " (" << group.name << ")");
    std::string_view dir = ResourceBytes(RT_GROUP_ICON, group.id);
    ASSERT_GE(dir.size(), sizeof(GroupIconDir));
    GroupIconDir head;
    std::memcpy(&head, dir.data(), sizeof head);
    // The directory must be exactly a header plus count entries, e.g. 6 + 6 × 14 = 90 bytes for
    // six sizes.
    ASSERT_EQ(dir.size(), sizeof head + head.count * sizeof(GroupIconEntry));
    std::set<int> sizes;
    for (int i = 0; i < head.count; ++i) {
      GroupIconEntry entry;
      std::memcpy(&entry, dir.data() + sizeof head + i * sizeof entry, sizeof entry);
      // A width byte holds at most 255, so 0 stands for 256.
      int size = entry.width == 0 ? 256 : entry.width;
      sizes.insert(size);
      EXPECT_EQ(entry.bit_count, 32) << size << " px";
      // Each entry's id names an RT_ICON resource whose length must equal the byte count the
      // directory records.
      std::string_view image = ResourceBytes(RT_ICON, entry.id);
      ASSERT_EQ(image.size(), entry.bytes) << size << " px";
      // The 256 px image must be stored as PNG, recognised by its 8-byte signature; smaller ones
      // must be 32-bit DIBs starting with a BITMAPINFOHEADER of the entry's width.
      if (size == 256) {
        EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
      } else {
        BITMAPINFOHEADER bih;
        ASSERT_GE(image.size(), sizeof bih);
        std::memcpy(&bih, image.data(), sizeof bih);
        EXPECT_EQ(bih.biSize, sizeof bih) << size << " px";
        EXPECT_EQ(bih.biWidth, size);
        EXPECT_EQ(bih.biBitCount, 32) << size << " px";
      }
    }
    // The set of sizes found must equal the six wanted ones.
    EXPECT_EQ(sizes, want);
  }
}

// Mean luminance of the picture's opaque pixels at 32 px.
double InkLuminance(int id) {
  UniqueHicon icon = LoadIconAt(id, 32);
  EXPECT_TRUE(icon);
  if (!icon) return 0;
  IconImage image = ReadIcon(icon.get());
  // Only fully opaque pixels enter the mean, so antialiased edges do not pull it toward the
  // see-through ground; with no such pixels the function returns 0 after recording a failure.
  double sum = 0;
  size_t n = 0;
  for (uint32_t p : image.pixels) {
    if (Alpha(p) == 255) {
      sum += Luminance(p);
      ++n;
    }
  }
  EXPECT_GT(n, 0u);
  return n ? sum / n : 0;
}

TEST(IconResourceTest, EachThemeVariantReadsOnItsTaskbar) {
  for (size_t i = 0; i < std::size(kStates); ++i) {
    SCOPED_TRACE(kStateNames[i]);
    // dark: a dark picture for the light taskbar; light: the reverse.
    double dark = InkLuminance(kStates[i].dark);
    // Dark and light variants need 4.5 against their own taskbar; pure black ink, for example,
    // gives (0.896 + 0.05) / (0 + 0.05) ≈ 18.9 on the light one.
    EXPECT_GE(Contrast(dark, kLightTaskbar), 4.5) << "dark variant, luminance " << dark;
    double light = InkLuminance(kStates[i].light);
    EXPECT_GE(Contrast(light, kDarkTaskbar), 4.5) << "light variant, luminance " << light;
    // fallback: the theme is unknown, so it must read on both.
    double fallback = InkLuminance(kStates[i].fallback);
    // The fallback must reach only 3.0, but against both taskbars at once.
    EXPECT_GE(Contrast(fallback, kLightTaskbar), 3.0) << "fallback, luminance " << fallback;
    EXPECT_GE(Contrast(fallback, kDarkTaskbar), 3.0) << "fallback, luminance " << fallback;
  }
}

// Which pixels of the 16 px picture are mostly covered.
std::vector<bool> Silhouette16(int id) {
  // Covered means alpha of 128 or more; the mask runs row by row, 256 entries for 16 × 16.
  UniqueHicon icon = LoadIconAt(id, 16);
  EXPECT_TRUE(icon);
  std::vector<bool> mask;
  if (!icon) return mask;
  for (uint32_t p : ReadIcon(icon.get()).pixels) mask.push_back(Alpha(p) >= 128);
  return mask;
}

// The five states must tell apart by shape alone at the tray's smallest size,
// not only by colour (colour-blind users, monochrome themes).
TEST(IconResourceTest, StatesDifferInShapeAt16Px) {
  for (Theme theme : {Theme::kDark, Theme::kLight, Theme::kFallback}) {
    std::vector<std::vector<bool>> masks;
    for (const IconSetIds& set : kStates) {
      masks.push_back(Silhouette16(theme == Theme::kDark    ? set.dark
                                   : theme == Theme::kLight ? set.light
                                                            : set.fallback));
    }
    for (size_t a = 0; a < masks.size(); ++a) {
      for (size_t b = a + 1; b < masks.size(); ++b) {
        ASSERT_EQ(masks[a].size(), masks[b].size());
        size_t differ = 0;
        for (size_t p = 0; p < masks[a].size(); ++p) differ += masks[a][p] != masks[b][p];
        // Within one theme each pair of states, taken once with a < b, must differ in at least 8
        // of the 256 mask pixels; five states give 10 pairs.
        EXPECT_GE(differ, 8u) << kStateNames[a] << " vs " << kStateNames[b] << ", theme "
                              << static_cast<int>(theme);
      }
    }
  }
}

// A truncated path comes back with a length equal to the buffer size, so the buffer doubles, 260
// then 520 and so on, until the returned length is shorter.
std::wstring SelfPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Each byte becomes one wide character, so ASCII text maps unchanged.
std::wstring Widen(std::string_view s) { return std::wstring(s.begin(), s.end()); }

TEST(VersionResourceTest, NamesTheProductAndTheVersionFile) {
  std::wstring path = SelfPath();
  DWORD ignored = 0;
  // A size of 0 means the file has no readable version resource.
  DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << ::GetLastError();
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // Querying the root returns the fixed-size block, and its signature field marks it as a
  // VS_FIXEDFILEINFO.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  ASSERT_EQ(len, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Major.minor.build come from the packed words: dwFileVersionMS 0x0001004D with LS 0 gives
  // 1.77.0, and the fourth number must be 0.
  std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, ORVANE_EXPECTED_VERSION);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // The first translation pair must match the 040904b0 string table queried below: 0x0409, then
  // 1200, which is 0x04b0.
  WORD* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &len));
  ASSERT_GE(len, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1200);

  const std::pair<const wchar_t*, std::wstring> strings[] = {
      {L"CompanyName", L"Orvane"},
      {L"FileDescription", L"Orvane"},
      {L"FileVersion", Widen(ORVANE_EXPECTED_VERSION)},
      {L"InternalName", L"orvane-ipn"},
      {L"OriginalFilename", L"orvane-ipn.exe"},
      {L"ProductName", L"Orvane"},
      {L"ProductVersion", Widen(ORVANE_EXPECTED_VERSION)},
  };
  for (const auto& [name, want] : strings) {
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    wchar_t* value = nullptr;
    // value points into block, so block must outlive the comparison.
    ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value),
                                 &len))
        << std::string(query.begin(), query.end());
    EXPECT_EQ(std::wstring(value), want);
  }
}

TEST(ManifestTest, DeclaresDpiAwarenessControlsAndSupportedSystems) {
  // The manifest is matched as raw text, so these checks depend on its exact spacing and attribute
  // order.
  std::string_view manifest = ResourceBytes(RT_MANIFEST, kManifestId);
  ASSERT_FALSE(manifest.empty());
  const char* const required[] = {
      "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
      "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
      "PerMonitorV2, PerMonitor</dpiAwareness>",
      "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
      "<requestedExecutionLevel level=\"asInvoker\"",
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
  };
  for (const char* text : required) {
    EXPECT_NE(manifest.find(text), std::string_view::npos) << text;
  }
}

TEST(ManifestTest, LoaderAcceptsItAndAppliesItToTheProcess) {
  // The loader parses the manifest into an activation context; a malformed
  // one fails here (and on Windows would stop the program from starting).
  std::wstring path = SelfPath();
  // With this flag CreateActCtxW reads the manifest resource kManifestId from this executable
  // instead of a separate manifest file.
  ACTCTXW ctx{};
  ctx.cbSize = sizeof ctx;
  ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  ctx.lpSource = path.c_str();
  ctx.lpResourceName = MAKEINTRESOURCEW(kManifestId);
  HANDLE handle = ::CreateActCtxW(&ctx);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << ::GetLastError();
  ::ReleaseActCtx(handle);

  // The process runs under its own manifest: comctl32 resolves to the
  // side-by-side version 6 assembly, and the DPI awareness is per monitor.
  base::win::UniqueHmodule comctl(::LoadLibraryW(L"comctl32.dll"));
  ASSERT_TRUE(comctl);
  std::wstring comctl_path(MAX_PATH, L'\0');
  // The returned length trims the buffer, and lower-casing lets the winsxs and assembly-name
  // checks ignore letter case.
  comctl_path.resize(::GetModuleFileNameW(comctl.get(), comctl_path.data(), MAX_PATH));
  std::transform(comctl_path.begin(), comctl_path.end(), comctl_path.begin(), ::towlower);
  EXPECT_NE(comctl_path.find(L"\\winsxs\\"), std::wstring::npos)
      << std::string(comctl_path.begin(), comctl_path.end());
  EXPECT_NE(comctl_path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::wstring::npos)
      << std::string(comctl_path.begin(), comctl_path.end());

  // Looked up at run time: these exist from Windows 10 1607 on.
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  using GetContext = void* (*)();
  using GetAwareness = int (*)(void*);
  auto get_context = reinterpret_cast<GetContext>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  auto get_awareness = reinterpret_cast<GetAwareness>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  // Where either function is missing, the awareness check is skipped and only the comctl32 checks
  // apply.
  if (get_context && get_awareness) {
    constexpr int kPerMonitorAware = 2;  // DPI_AWARENESS_PER_MONITOR_AWARE
    EXPECT_EQ(get_awareness(get_context()), kPerMonitorAware);
  }
}

}  // namespace
}  // namespace orvane::gui
