// What a relay answers to a bootstrap DNS query, and the relay map setting:
// outside input that decides which addresses the program dials.
//  - ParseRelayAnswer gives names mapped to address texts or an error that
//    says so; every address text that ParseAddr accepts is written back by
//    String() as a text that parses to the same address.
//  - ParseRelayMap never ends the program.
// Input: the answer body, also tried as a relay map.
#include <string>

#include "base/format.h"
#include "common/check.h"
#include "net/dnsfallback/dnsfallback.h"
#include "net/dnsfallback/relay_map.h"
#include "types/netip/addr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  if (auto answer = dnsfallback::ParseRelayAnswer(body)) {
    for (const auto& [name, addrs] : *answer) {
      for (const std::string& text : addrs) {
        auto a = netip::ParseAddr(text);
        if (!a) continue;
        std::string s = a->String();
        auto back = netip::ParseAddr(s);
        FUZZ_CHECK(back && *back == *a, base::Sprintf("%q -> %q does not parse back to it", text, s));
      }
    }
  } else {
    FUZZ_CHECK(answer.error().message().starts_with("decoding bootstrap DNS answer: "), answer.error().message());
  }
  (void)dnsfallback::ParseRelayMap(body);
  return 0;
}
