// The notification stream decoder must read any stream as the Boost.JSON
// incremental reader reads it (the yardstick it replaced): the same
// notifications, then the same error or end-of-stream text, each reader
// fed the stream at fuzzer-chosen split points.
// Input: one byte of piece count, one byte per piece length, the stream.
#include <string>
#include <vector>

#include "common/check.h"
#include "common/fuzz_input.h"
#include "support/notify_stream_reference.h"

namespace {

std::string Describe(const orvane::testing::NotifyStreamOutcome& o) {
  std::string s = "notifies:";
  for (const auto& n : o.notifies) s += "\n    " + n;
  return s + "\n  then: " + o.error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  fuzz::FuzzInput in(data, size);
  std::vector<size_t> sizes = in.PieceSizes(16);
  std::string_view stream = in.Rest();
  std::vector<std::string_view> pieces = fuzz::Cut(stream, sizes);

  testing::NotifyStreamOutcome ref = testing::ReferenceDecode(pieces);
  testing::NotifyStreamOutcome got = testing::StreamDecode(pieces);
  ref.error = testing::SurrogateFamily(ref.error);
  got.error = testing::SurrogateFamily(got.error);
  FUZZ_CHECK(got == ref, "decoder: " + Describe(got) + "\n  reference: " + Describe(ref));
  return 0;
}
