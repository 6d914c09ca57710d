/*
 * Orders version texts by walking both from the left in pairs of runs, first non-number characters
 * compared by bytes, then number characters compared by value, and stopping at the first pair that
 * differs.
 */
#include "version/compare.h"

#include "base/utf.h"

namespace orvane::version {
namespace {

// Splits off the longest prefix whose runes satisfy (IsNumber == number).
std::string_view TakeRun(std::string_view& s, bool number, bool* all_ascii_digits) {
  size_t i = 0;
  bool ascii = true;
  while (i < s.size()) {
    base::DecodedRune r = base::DecodeRune(s.substr(i));
    if (r.size == 0) break;
    if (base::IsNumber(r.rune) != number) break;
    if (r.rune < '0' || r.rune > '9') ascii = false;
    i += r.size;
  }
  if (all_ascii_digits) *all_ascii_digits = ascii;
  std::string_view run = s.substr(0, i);
  s.remove_prefix(i);
  return run;
}

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Compares two runs of ASCII digits by value, with any number of digits.
int CompareDecimal(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == '0') a.remove_prefix(1);
  while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  // After leading zeros are gone the longer run is larger, and equal lengths compare by bytes:
  // "10" against "4" gives 1, and an empty run equals "0".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return Sign(a.compare(b));
}

int CompareNumberRuns(std::string_view a, bool a_ascii, std::string_view b, bool b_ascii) {
  if (a_ascii && b_ascii) return CompareDecimal(a, b);
  // Only one side is all ASCII digits, and that side is lower.
  if (a_ascii != b_ascii) return a_ascii ? -1 : 1;
  return Sign(a.compare(b));
}

}  // namespace

int Compare(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    std::string_view pa = TakeRun(a, false, nullptr);
    std::string_view pb = TakeRun(b, false, nullptr);
    // Differing non-number runs decide by bytes: "1-0" is below "1.0" because '-' precedes '.'.
    if (pa != pb) return pa < pb ? -1 : 1;

    bool ascii_a = true, ascii_b = true;
    std::string_view na = TakeRun(a, true, &ascii_a);
    std::string_view nb = TakeRun(b, true, &ascii_b);
    if (int c = CompareNumberRuns(na, ascii_a, nb, ascii_b); c != 0) return c;
  }
  return 0;
}

}  // namespace orvane::version
