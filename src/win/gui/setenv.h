// Sets a variable of the process environment (UTF-8 on every platform).
#pragma once

#include <string_view>

namespace orvane::gui {

void setEnv(std::string_view name, std::string_view value);

}  // namespace orvane::gui
