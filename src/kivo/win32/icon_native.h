// Win32 native of Icon: the source and one HICON per pixel size asked for.
#pragma once

#include "base/win/windows_lean.h"

#include <map>
#include <mutex>
#include <string>

#include "base/win/scoped_handle.h"
#include "kivo/icon.h"

namespace orvane::kivo {

struct Icon::Native {
  HMODULE module = nullptr;
  int resource_id = 0;
  std::wstring path;
  mutable std::mutex mu;
  mutable std::map<int, base::win::UniqueHicon> by_size;

  // The icon rendered for `px` × `px` pixels, kept for the icon's life;
  // null when it cannot be loaded. Any thread.
  HICON ForSize(int px) const;
};

}  // namespace orvane::kivo
