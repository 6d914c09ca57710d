// The About box: the running version and how it compares with the newest
// known version of its track. A message box (title "About Orvane", an OK
// button, the information or warning icon).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::ui {

inline constexpr std::string_view kAboutTitle = "About Orvane";

struct aboutBox {
  std::string text;
  uint32_t icon = 0;  // kivo::kMsgBoxIconInformation or kivo::kMsgBoxIconWarning
};

// latest is the display form of the newest known version ("unknown" when
// none is known: it sorts above every version and so reads as newer).
aboutBox aboutBoxFor(std::string_view current, std::string_view gitHash, std::string_view latest,
                     std::string_view track);

}  // namespace orvane::ui
