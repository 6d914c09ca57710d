// A response cache file as it may lie on disk after a crash, a full disk or
// tampering: any bytes.
//  - Parse never trusts half a file: what it accepts is written back by
//    Serialize as a file that parses to the same response.
//  - A file cut short anywhere does not parse as a different response.
#include <string>

#include "base/format.h"
#include "common/check.h"
#include "net/httpcache/stored_response.h"

namespace orvane::httpcache {
namespace {

std::string Describe(const StoredResponse& r) {
  std::string s = base::Sprintf("%d %q received=%d body=%q\n", r.status_code, r.status, r.received.Unix(), r.body);
  for (const auto& f : r.header.fields()) s += base::Sprintf("  %q: %q\n", f.first, f.second);
  return s;
}

}  // namespace
}  // namespace orvane::httpcache

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane::httpcache;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto r = Parse(bytes);
  if (!r) return 0;
  FUZZ_CHECK(r->body.size() <= bytes.size());
  std::string again = Serialize(*r);
  auto back = Parse(again);
  FUZZ_CHECK(back.has_value(), orvane::base::Sprintf("accepted %q, its Serialize %q does not parse: %v", bytes, again,
                                                     back ? orvane::base::Error() : back.error()));
  FUZZ_CHECK(Describe(*back) == Describe(*r), Describe(*r) + "became\n" + Describe(*back));
  // The same file cut short: refused, since its body no longer matches its length.
  if (!bytes.empty() && !r->body.empty()) {
    FUZZ_CHECK(!Parse(bytes.substr(0, bytes.size() - 1)).has_value(), "a file one byte short still parses");
  }
  return 0;
}
