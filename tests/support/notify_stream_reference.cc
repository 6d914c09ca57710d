/*
 * Runs one notification stream through two readers and gives comparable outcomes: Boost.JSON's
 * incremental parser driving the codec's builder, and NotifyStreamDecoder. Each outcome holds
 * every notification re-marshalled to JSON, then the first error or the end text. Equal outcomes
 * mean equal behaviour on the same pieces. SurrogateFamily merges one message difference between
 * them.
 */
#include "support/notify_stream_reference.h"

#include <boost/json/basic_parser_impl.hpp>

#include "ipn/notify.h"
#include "ipn/notify_stream_decoder.h"
#include "types/jsoncodec/decode.h"
#include "types/jsoncodec/sax_handler.h"

namespace orvane::testing {

NotifyStreamOutcome ReferenceDecode(const std::vector<std::string_view>& pieces) {
  NotifyStreamOutcome o;
  ipn::Notify pending;
  jsoncodec::Slot root{&jsoncodec::TypeOf<ipn::Notify>(), &pending};
  boost::json::basic_parser<jsoncodec::internal::SaxHandler> p(jsoncodec::internal::ParserOptions());
  auto& builder = p.handler().builder;
  builder.Reset(root);
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      boost::json::error_code ec;
      // With more set to true, write_some stops once a top-level value completes, so n can be
      // shorter than the piece; the rest is fed again after the reset below.
      size_t n = p.write_some(true, piece.data(), piece.size(), ec);
      if (ec) {
        o.error = jsoncodec::internal::ParseError(ec, builder).message();
        return o;
      }
      piece.remove_prefix(n);
      if (p.done()) {
        o.notifies.push_back(jsoncodec::Marshal(pending));
        pending = ipn::Notify{};
        // The parser, the handler's parts and the builder are all reset before the next value, or
        // the next notification would start from leftover state.
        p.reset();
        p.handler().ClearParts();
        builder.Reset(root);
      }
    }
  }
  // A value that was begun but not finished ends as "unexpected EOF"; a stream that stops between
  // values ends as "EOF".
  o.error = builder.started() ? "unexpected EOF" : "EOF";
  return o;
}

NotifyStreamOutcome StreamDecode(const std::vector<std::string_view>& pieces) {
  NotifyStreamOutcome o;
  ipn::NotifyStreamDecoder d;
  for (std::string_view piece : pieces) {
    do {
      auto n = d.Next(piece);
      if (!n) {
        o.error = n.error().message();
        return o;
      }
      // The loop condition relies on Next shortening piece by what it consumed; a result with no
      // notification means more bytes are needed.
      if (*n) o.notifies.push_back(jsoncodec::Marshal(**n));
    } while (!piece.empty());
  }
  o.error = d.Finish().message();
  return o;
}

std::string SurrogateFamily(std::string error) {
  for (std::string_view s : {"illegal leading surrogate", "illegal trailing surrogate"}) {
    // For example "…illegal trailing surrogate" becomes "…illegal surrogate"; any other text is
    // returned unchanged.
    if (error.ends_with(s)) return error.substr(0, error.size() - s.size()) + "illegal surrogate";
  }
  return error;
}

}  // namespace orvane::testing
