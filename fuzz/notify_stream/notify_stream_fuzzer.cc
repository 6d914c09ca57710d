// The notification stream decoder fed in pieces at fuzzer-chosen split
// points must give what decoding the same bytes in one piece gives: the same
// notifications, then the same error (or the same end-of-stream state).
// Input: one byte of piece count, one byte per piece length, the stream.
#include <string>
#include <vector>

#include "common/check.h"
#include "common/fuzz_input.h"
#include "ipn/notify_stream_decoder.h"
#include "types/jsoncodec/decode.h"

namespace orvane::ipn {
namespace {

struct Outcome {
  std::vector<std::string> notifies;  // each as re-encoded JSON
  std::string error;                  // the first error of Write/Next, else ""
  std::string finish;                 // Finish()'s text
  bool in_notify = false;
};

std::string Describe(const Outcome& o) {
  std::string s = "notifies:";
  for (const auto& n : o.notifies) s += "\n    " + n;
  s += "\n  error: " + o.error + "\n  finish: " + o.finish;
  return s;
}

// The whole stream through Write in one call.
Outcome Whole(std::string_view stream) {
  Outcome o;
  NotifyStreamDecoder d;
  std::vector<Notify> out;
  base::Error err = d.Write(stream, out);
  for (const Notify& n : out) o.notifies.push_back(jsoncodec::Marshal(n));
  if (err) o.error = err.message();
  o.in_notify = d.InNotify();
  o.finish = d.Finish().message();
  return o;
}

// The same stream piece by piece through Next, as the bus watcher reads it.
Outcome Pieces(const std::vector<std::string_view>& pieces) {
  Outcome o;
  NotifyStreamDecoder d;
  for (std::string_view piece : pieces) {
    do {
      auto n = d.Next(piece);
      if (!n) {
        o.error = n.error().message();
        break;
      }
      if (*n) o.notifies.push_back(jsoncodec::Marshal(**n));
    } while (!piece.empty());
    if (!o.error.empty()) break;
  }
  if (!o.error.empty()) {
    // Errors are final: a later call must repeat the same one.
    std::string_view more = "{}";
    auto again = d.Next(more);
    FUZZ_CHECK(!again && again.error().message() == o.error, "error not repeated: " + o.error);
  }
  o.in_notify = d.InNotify();
  o.finish = d.Finish().message();
  return o;
}

// The JSON parser names a lone surrogate escape "leading" or "trailing"
// depending on where the input was cut inside it; either way the stream
// fails at the same record, which is what matters here.
bool SameError(const std::string& a, const std::string& b) {
  auto family = [](const std::string& e) {
    for (const char* s : {"illegal leading surrogate", "illegal trailing surrogate"}) {
      if (e.ends_with(s)) return e.substr(0, e.size() - std::string_view(s).size()) + "illegal surrogate";
    }
    return e;
  };
  return family(a) == family(b);
}

}  // namespace
}  // namespace orvane::ipn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  fuzz::FuzzInput in(data, size);
  std::vector<size_t> sizes = in.PieceSizes(16);
  std::string_view stream = in.Rest();

  ipn::Outcome whole = ipn::Whole(stream);
  ipn::Outcome split = ipn::Pieces(fuzz::Cut(stream, sizes));
  FUZZ_CHECK(whole.notifies == split.notifies && ipn::SameError(whole.error, split.error) &&
                 ipn::SameError(whole.finish, split.finish) &&
                 (!whole.error.empty() || whole.in_notify == split.in_notify),
             "whole: " + ipn::Describe(whole) + "\n  split: " + ipn::Describe(split));
  // A notification decoded from the stream reads back to the same text.
  for (const std::string& json : whole.notifies) {
    ipn::Notify again;
    base::Error err = jsoncodec::Unmarshal(json, again);
    FUZZ_CHECK(!err, json + ": " + err.message());
    FUZZ_CHECK(jsoncodec::Marshal(again) == json, json + " became " + jsoncodec::Marshal(again));
  }
  return 0;
}
