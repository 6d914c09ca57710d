// The per-user and per-machine data folders the log policy uses. Any thread.
#pragma once

#include <string>

namespace orvane::logpolicy {

// %LocalAppData%\Orvane. Elsewhere the stand-in $LocalAppData/Orvane, or
// $HOME/.local/share/Orvane without it.
std::string LocalAppDataOrvaneDir();
// %ProgramData%\Orvane. Elsewhere the stand-in $ProgramData/Orvane, or
// /var/lib/orvane without it.
std::string ProgramDataOrvaneDir();

}  // namespace orvane::logpolicy
