/*
 * Reads a native menu tree into a flat pre-order list and converts it to and from bytes. ReadLevel
 * recurses into submenus with the depth increased by one. EncodeMenuItems writes a count, then
 * fixed 32-bit words and UTF-16 text for each item. DecodeMenuItems parses that form through a
 * Reader that never reads past `size`. It rejects a count above kMaxMenuItems, a depth that the
 * reader could not have produced, and text that overruns the input.
 */
#include "menu_wire.h"

#include <cstring>

namespace orvane::e2e::win32 {
namespace {

bool ReadLevel(HMENU menu, uint32_t depth, std::vector<RawMenuItem>& out) {
  int count = ::GetMenuItemCount(menu);
  // -1 means the menu is unreadable from this process, and that fails the whole read.
  if (count < 0) return false;
  // The limit applies to items across all levels, and a read cut off by it still succeeds.
  for (int i = 0; i < count && out.size() < kMaxMenuItems; ++i) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii)) return false;
    RawMenuItem item;
    item.depth = depth;
    item.id = mii.wID;
    item.type = mii.fType;
    item.state = mii.fState;
    item.submenu = reinterpret_cast<uintptr_t>(mii.hSubMenu);
    if (!(mii.fType & MFT_SEPARATOR)) {
      // Called with a null buffer, this returns the length without the terminator. The buffer gets
      // one extra unit for the terminator and is then trimmed to what was actually copied.
      int len = ::GetMenuStringW(menu, static_cast<UINT>(i), nullptr, 0, MF_BYPOSITION);
      if (len > 0) {
        item.text.resize(static_cast<size_t>(len) + 1);
        int got = ::GetMenuStringW(menu, static_cast<UINT>(i), item.text.data(), len + 1, MF_BYPOSITION);
        item.text.resize(got > 0 ? static_cast<size_t>(got) : 0);
      }
    }
    out.push_back(std::move(item));
    // Submenus at depth 7 are listed but not entered, so no item ever has a depth of 8 or more,
    // which matches the decoder's check.
    if (mii.hSubMenu && depth + 1 < kMaxMenuDepth) {
      if (!ReadLevel(mii.hSubMenu, depth + 1, out)) return false;
    }
  }
  return true;
}

// The low byte is written first, so 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Reader {
  const uint8_t* p;
  size_t left;
  bool Get32(uint32_t& v) {
    if (left < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    p += 4;
    left -= 4;
    return true;
  }
};

}  // namespace

std::optional<std::vector<RawMenuItem>> ReadMenuItems(HMENU menu) {
  std::vector<RawMenuItem> items;
  if (!ReadLevel(menu, 0, items)) return std::nullopt;
  return items;
}

// Per item: depth, id, type, state, submenu low, submenu high, text length
// (UTF-16 units), then the text; all little-endian 32-bit words.
std::vector<uint8_t> EncodeMenuItems(const std::vector<RawMenuItem>& items) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(items.size()));
  for (const auto& it : items) {
    Put32(out, it.depth);
    Put32(out, it.id);
    Put32(out, it.type);
    Put32(out, it.state);
    // The 64-bit handle is split into two words so the byte layout is the same in 32-bit and
    // 64-bit processes.
    Put32(out, static_cast<uint32_t>(it.submenu));
    Put32(out, static_cast<uint32_t>(it.submenu >> 32));
    Put32(out, static_cast<uint32_t>(it.text.size()));
    for (wchar_t c : it.text) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return out;
}

std::optional<std::vector<RawMenuItem>> DecodeMenuItems(const uint8_t* data, size_t size) {
  Reader r{data, size};
  uint32_t count = 0;
  // The count is checked before the vector is allocated, so a bogus count cannot cause a huge
  // allocation.
  if (!r.Get32(count) || count > kMaxMenuItems) return std::nullopt;
  std::vector<RawMenuItem> items(count);
  for (auto& it : items) {
    uint32_t lo = 0, hi = 0, len = 0;
    if (!r.Get32(it.depth) || !r.Get32(it.id) || !r.Get32(it.type) || !r.Get32(it.state) || !r.Get32(lo) ||
        !r.Get32(hi) || !r.Get32(len)) {
      return std::nullopt;
    }
    // Comparing against left/2 guarantees that 2*len bytes remain, without computing 2*len from an
    // unchecked value.
    if (it.depth >= kMaxMenuDepth || len > r.left / 2) return std::nullopt;
    it.submenu = static_cast<uint64_t>(hi) << 32 | lo;
    it.text.resize(len);
    for (uint32_t i = 0; i < len; ++i) it.text[i] = static_cast<wchar_t>(r.p[2 * i] | r.p[2 * i + 1] << 8);
    r.p += 2 * len;
    r.left -= 2 * len;
  }
  return items;
}

}  // namespace orvane::e2e::win32
