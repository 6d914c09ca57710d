// Durations and RFC 3339 times in their text forms (settings, the daemon's
// JSON, the update checker's and the uploader's headers).
//  - A duration text that parses is written by FormatDuration as a text that
//    parses to the same duration; so is any duration at all.
//  - A time text that parses is written by FormatRFC3339Nano as a text that
//    parses to the same instant, when its year has four digits; so is any
//    instant of years 0001-9999.
// Input: the first 12 bytes are a duration (8) and a time (seconds, 4, plus
// the duration's low bits as nanoseconds); the rest is a text tried as both.
#include <cstring>
#include <string>

#include "base/duration.h"
#include "base/format.h"
#include "base/time.h"
#include "common/check.h"
#include "common/fuzz_input.h"

namespace orvane {
namespace {

void CheckDuration(base::Duration d, std::string_view from) {
  std::string s = base::FormatDuration(d);
  auto back = base::ParseDuration(s);
  FUZZ_CHECK(back.has_value(), base::Sprintf("%q: %d ns written as %q, which does not parse: %v", from, d.count(), s,
                                             back ? base::Error() : back.error()));
  FUZZ_CHECK(*back == d, base::Sprintf("%q: %d ns written as %q, read back as %d ns", from, d.count(), s,
                                       back->count()));
}

bool FourDigitYear(base::Time t) {
  int y = t.CivilAt(0).year;
  return y >= 1 && y <= 9999;
}

void CheckTime(base::Time t, std::string_view from) {
  if (!FourDigitYear(t)) return;
  std::string s = base::FormatRFC3339Nano(t);
  auto back = base::ParseRFC3339(s);
  FUZZ_CHECK(back.has_value(), base::Sprintf("%q: written as %q, which does not parse: %v", from, s,
                                             back ? base::Error() : back.error()));
  FUZZ_CHECK(*back == t, base::Sprintf("%q: written as %q, read back as %q", from, s, base::FormatRFC3339Nano(*back)));
}

}  // namespace
}  // namespace orvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  fuzz::FuzzInput in(data, size);
  std::string_view raw = in.Take(12);
  int64_t d = 0;
  uint32_t sec = 0;
  std::memcpy(&d, raw.data(), raw.size() < 8 ? raw.size() : 8);
  if (raw.size() > 8) std::memcpy(&sec, raw.data() + 8, raw.size() - 8);
  CheckDuration(base::Duration(d), "(bytes)");
  // Unsigned seconds from 1970 reach 2106; the sign bit moves them before 1970.
  CheckTime(base::Time::FromUnix(static_cast<int32_t>(sec) * int64_t{16}, d % 1000000000), "(bytes)");

  std::string_view text = in.Rest();
  if (auto parsed = base::ParseDuration(text)) CheckDuration(*parsed, text);
  if (auto parsed = base::ParseRFC3339(text)) CheckTime(*parsed, text);
  return 0;
}
