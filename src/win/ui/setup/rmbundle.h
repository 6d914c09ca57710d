// /rmbundle <UpgradeCode> [WaitPID]: removes a stale installer bundle by
// running its own quiet uninstall command, found by upgrade code in the
// 32-bit view of the machine's uninstall list. Everything is reported
// through log lines only. Windows only; blocks (it waits for the optional
// process and for the bundle program).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/win/windows_lean.h"

namespace orvane::ui {

// args are the arguments after the verb: the upgrade code, then optionally
// the decimal id of a process to wait for; more are ignored.
void doRmBundle(const base::Logf& logf, const std::vector<std::string>& args);

namespace rmbundle_internal {

inline constexpr std::wstring_view kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// doRmBundle reading the subkeys of `uninstall_key` under `root`, opened
// with KEY_READ and the extra `view` flags (KEY_WOW64_32KEY for the verb).
void RmBundleFrom(HKEY root, std::wstring_view uninstall_key, REGSAM view, const base::Logf& logf,
                  const std::vector<std::string>& args);

}  // namespace rmbundle_internal
}  // namespace orvane::ui
