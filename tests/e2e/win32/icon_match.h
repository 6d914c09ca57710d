// Which of a program's icon groups a tray picture is.
#pragma once

#include "base/win/windows_lean.h"

#include <string>
#include <vector>

#include "base/error.h"
#include "tray_shell.h"

namespace orvane::e2e::win32 {

// The picture of `icon` in the form Wine's Shell_NotifyIconW hands it to the
// shell (GetIconInfo, then GetBitmapBits of the mask and colour bitmaps).
[[nodiscard]] base::Result<ShellPicture> PictureOf(HICON icon);

// The integer ids of the icon groups in the program file `exe`, ascending.
[[nodiscard]] base::Result<std::vector<int>> IconGroupsOf(const std::wstring& exe);

// The icon group of `exe` that, loaded at the picture's size
// (LoadImageW(LR_DEFAULTCOLOR), as a program loads its own icons), gives
// exactly `picture`. The file is opened as a data file, never run. NotExist
// when no group matches (the message lists the groups tried).
[[nodiscard]] base::Result<int> MatchIconGroup(const std::wstring& exe, const ShellPicture& picture);

}  // namespace orvane::e2e::win32
