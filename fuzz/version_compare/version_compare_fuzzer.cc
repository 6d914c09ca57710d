// The order of version texts (the update feed's and the daemon's versions):
// a total order on any bytes.
//  - Compare(a, a) == 0; Compare(a, b) == -Compare(b, a);
//  - a <= b and b <= c give a <= c; a == b gives the same answer against c.
// Input: three texts separated by NUL bytes.
#include <string>

#include "base/format.h"
#include "common/check.h"
#include "version/compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using orvane::version::Compare;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    size_t nul = in.find('\0');
    parts[i] = in.substr(0, nul);
    in = nul == std::string_view::npos ? std::string_view{} : in.substr(nul + 1);
  }
  const auto& [a, b, c] = parts;
  auto show = [&] { return orvane::base::Sprintf("a=%q b=%q c=%q", a, b, c); };
  for (std::string_view x : parts) FUZZ_CHECK(Compare(x, x) == 0, show());
  const int ab = Compare(a, b), bc = Compare(b, c), ac = Compare(a, c);
  FUZZ_CHECK(ab >= -1 && ab <= 1, show());
  FUZZ_CHECK(ab == -Compare(b, a), show());
  FUZZ_CHECK(bc == -Compare(c, b), show());
  FUZZ_CHECK(ac == -Compare(c, a), show());
  if (ab <= 0 && bc <= 0) FUZZ_CHECK(ac <= 0, show());
  if (ab >= 0 && bc >= 0) FUZZ_CHECK(ac >= 0, show());
  if (ab == 0) FUZZ_CHECK(ac == bc, show());
  return 0;
}
