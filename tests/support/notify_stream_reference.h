// The yardstick for the notification stream decoder: Boost.JSON's
// incremental parser driving the codec's record builder, as the stream was
// read before it had a tokenizer of its own. Tests and a fuzz target compare
// the decoder with it on the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

// What a reader made of a stream: each notification re-encoded as JSON,
// then the first error, or the end-of-stream text ("EOF", "unexpected EOF").
struct NotifyStreamOutcome {
  std::vector<std::string> notifies;
  std::string error;

  bool operator==(const NotifyStreamOutcome&) const = default;
};

// The stream fed to the reference in `pieces`.
NotifyStreamOutcome ReferenceDecode(const std::vector<std::string_view>& pieces);
// The same through ipn::NotifyStreamDecoder::Next, as the bus watcher reads.
NotifyStreamOutcome StreamDecode(const std::vector<std::string_view>& pieces);

// The Boost parser names a lone surrogate escape "leading" or "trailing"
// depending on where a piece ended inside it: the family, for comparing.
std::string SurrogateFamily(std::string error);

}  // namespace orvane::testing
