// Quoting shared by the duration and time parsers' error texts.
#pragma once

#include <string>
#include <string_view>

namespace orvane::base::internal {

// Quotes as Go's time package does in its error texts: bytes outside
// printable ASCII become \xNN, '"' and '\' are escaped.
std::string QuoteForTimeError(std::string_view s);

}  // namespace orvane::base::internal
