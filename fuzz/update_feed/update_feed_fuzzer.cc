// The package server's feed answer, read by the update checker.
//  - parseFeedAnswer gives a non-empty version, or an error that is a
//    decoding error or "no version found in response JSON".
//  - The installer address it gives is empty, an "https://" address, or a
//    bare file name under the track's folder of the package server: never
//    another scheme, and never a path that leaves that folder by a "/".
// Input: a byte choosing the architecture, then the answer body.
#include <string>

#include "base/format.h"
#include "common/check.h"
#include "common/fuzz_input.h"
#include "win/ui/updates/update_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  fuzz::FuzzInput in(data, size);
  static const char* const kArches[] = {"amd64", "x86", "arm64"};
  ui::feedRequest r;
  r.baseURL = "https://pkgs.example.test";
  r.track = "stable";
  r.arch = kArches[in.Byte() % 3];
  std::string_view body = in.Rest();

  auto got = ui::parseFeedAnswer(r, body);
  if (!got) {
    const std::string& m = got.error().message();
    FUZZ_CHECK(m.starts_with("decoding update feed: ") || m == "no version found in response JSON", m);
    return 0;
  }
  FUZZ_CHECK(!got->version.empty(), base::Sprintf("%q", body));
  const std::string& inst = got->installer;
  const std::string folder = r.baseURL + "/" + r.track + "/";
  if (!inst.empty() && !inst.starts_with("https://")) {
    FUZZ_CHECK(inst.starts_with(folder) && inst.size() > folder.size() &&
                   inst.find('/', folder.size()) == std::string::npos,
               base::Sprintf("installer %q from %q", inst, body));
  }
  return 0;
}
