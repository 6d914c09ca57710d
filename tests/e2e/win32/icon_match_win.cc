/*
 * Reads icon pictures and matches them against a program's icon groups. PictureOf copies an icon's
 * mask bytes, then its colour bytes, into one ShellPicture buffer and records the size and colour
 * depth. IconGroupsOf opens the program as a data module and lists its integer-named RT_GROUP_ICON
 * ids. MatchIconGroup loads each of those groups at the picture's width and height and compares
 * the result through PictureOf, so both sides of the comparison are built the same way.
 */
#include "icon_match.h"

#include <algorithm>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"

namespace orvane::e2e::win32 {
namespace {

using base::win::UniqueGdiObject;

// GetBitmapBits rounds each bitmap to whole 16-bit words, as Wine sizes it.
LONG BitsSize(const BITMAP& bm) { return (bm.bmPlanes * bm.bmWidth * bm.bmHeight * bm.bmBitsPixel + 15) / 16 * 2; }

// Loading as a data file and image resource gives access to the resources without running any of
// the program's code. A failure reports the path and the last Windows error.
base::Result<base::win::UniqueHmodule> OpenAsData(const std::wstring& exe) {
  base::win::UniqueHmodule module(
      ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) return base::Fail(base::Errorf("e2e: opening %q: %w", base::WideToUtf8(exe), base::win::LastError()));
  return module;
}

// Only integer ids are collected, so string-named groups never appear in the list. Returning TRUE
// keeps the enumeration going; `out` is the vector passed in through the lParam.
BOOL CALLBACK CollectGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<int>*>(out)->push_back(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
  return TRUE;
}

}  // namespace

base::Result<ShellPicture> PictureOf(HICON icon) {
  ICONINFO ii{};
  if (!::GetIconInfo(icon, &ii)) return base::Fail(base::Errorf("e2e: GetIconInfo: %w", base::win::LastError()));
  // Both bitmaps are held here from the start, so they are released on every return path. hbmColor
  // is null for a monochrome icon, and the later branches depend on that.
  UniqueGdiObject mask(ii.hbmMask), color(ii.hbmColor);
  BITMAP bm_mask{}, bm_color{};
  if (!::GetObjectW(mask.get(), sizeof bm_mask, &bm_mask) ||
      (color && !::GetObjectW(color.get(), sizeof bm_color, &bm_color))) {
    return base::Fail(base::Error("e2e: the icon's bitmaps are unreadable"));
  }
  ShellPicture p;
  // The mask bytes come first and the colour bytes follow them. For example, a 16x16 icon at 32
  // bits per pixel gives a 1-bit mask of 256 bits, which is 32 bytes, and colour of 8192 bits,
  // which is 1024 bytes, so the buffer holds 1056 bytes.
  LONG mask_size = BitsSize(bm_mask);
  LONG color_size = color ? BitsSize(bm_color) : 0;
  p.bits.resize(static_cast<size_t>(mask_size + color_size));
  ::GetBitmapBits(static_cast<HBITMAP>(mask.get()), mask_size, p.bits.data());
  if (color) {
    ::GetBitmapBits(static_cast<HBITMAP>(color.get()), color_size, p.bits.data() + mask_size);
    p.width = bm_color.bmWidth;
    p.height = bm_color.bmHeight;
    p.planes = bm_color.bmPlanes;
    p.bpp = bm_color.bmBitsPixel;
  } else {
    p.width = bm_mask.bmWidth;
    // A monochrome icon's mask stacks the AND mask on top of the XOR mask, so it is twice the
    // icon's height.
    p.height = bm_mask.bmHeight / 2;
    p.planes = 1;
    p.bpp = 1;
  }
  return p;
}

base::Result<std::vector<int>> IconGroupsOf(const std::wstring& exe) {
  auto module = OpenAsData(exe);
  if (!module) return base::Fail(module.error());
  std::vector<int> ids;
  ::EnumResourceNamesW(module->get(), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, CollectGroup,
                       reinterpret_cast<LONG_PTR>(&ids));
  // The ids are sorted so that they are tried in ascending order, and when several groups give the
  // same picture the lowest id wins.
  std::sort(ids.begin(), ids.end());
  return ids;
}

base::Result<int> MatchIconGroup(const std::wstring& exe, const ShellPicture& picture) {
  auto groups = IconGroupsOf(exe);
  if (!groups) return base::Fail(groups.error());
  // The module must be opened again because the one used by IconGroupsOf is released when that
  // call returns.
  auto module = OpenAsData(exe);
  if (!module) return base::Fail(module.error());
  std::string tried;
  for (int id : *groups) {
    base::win::UniqueHicon icon(static_cast<HICON>(::LoadImageW(module->get(), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                                                picture.width, picture.height, LR_DEFAULTCOLOR)));
    tried += base::Sprintf(" %d", id);
    // A group that fails to load at this size is skipped, but its id is already in `tried`, so the
    // error message still lists it.
    if (!icon) continue;
    auto candidate = PictureOf(icon.get());
    // A candidate whose bitmaps cannot be read is treated as a non-match rather than as an error.
    if (candidate && *candidate == picture) return id;
  }
  return base::Fail(base::Error(base::Sprintf("e2e: no icon group of %q is the %dx%d picture (groups:%s)",
                                              base::WideToUtf8(exe), picture.width, picture.height, tried),
                                base::ErrorKind::kNotExist));
}

}  // namespace orvane::e2e::win32
