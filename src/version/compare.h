// The order of version texts ("2.3.4" < "2.3.10" < "2.3.10-dev20240102").
#pragma once

#include <string_view>

namespace orvane::version {

// Compares two version texts; returns -1, 0 or 1. The texts are taken apart
// into alternating runs of non-number characters (compared by bytes) and
// number characters (compared by value), from the left, until they differ.
// Number characters are the Unicode number categories; an empty number run
// reads as 0.
//
// Version texts come from the update feed and from the daemon, so any input
// is ordered and nothing ends the program. Beyond plain decimal numbers of
// at most 64 bits the order is:
//   - a run of ASCII digits compares by its exact value however long it is
//     (leading zeros ignored), so a run too large for 64 bits is above every
//     run that fits;
//   - a run holding any non-ASCII number character (Arabic-Indic digits,
//     superscripts, Roman numerals ...) is above every ASCII-digit run, and
//     two such runs compare by their bytes.
// Invalid UTF-8 bytes count as non-number characters.
int Compare(std::string_view a, std::string_view b);

}  // namespace orvane::version
