// Every record the daemon sends as JSON, decoded from arbitrary text and
// encoded again. Where the text decodes:
//  - the encoding is valid JSON and decodes again to an equal record with
//    the same encoding (the round trip is stable);
//  - decoding from an already parsed document (the path the scenario and
//    request code take) gives the same record as decoding the text.
// Input: one byte choosing the record type, then the JSON text.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <vector>

#include "common/check.h"
#include "common/fuzz_input.h"
#include "ipn/engine_status.h"
#include "ipn/login_profile.h"
#include "ipn/masked_prefs.h"
#include "ipn/notify.h"
#include "ipn/prefs.h"
#include "types/jsoncodec/decode.h"
#include "types/netmap/network_map.h"

namespace orvane {
namespace {

bool Same(const ipn::Prefs& a, const ipn::Prefs& b) { return a.Equals(b) && a.Egg == b.Egg; }
bool Same(const ipn::MaskedPrefs& a, const ipn::MaskedPrefs& b) {
  return Same(a.Prefs, b.Prefs) && jsoncodec::Marshal(a) == jsoncodec::Marshal(b);
}
bool Same(const ipn::Notify& a, const ipn::Notify& b) { return jsoncodec::Marshal(a) == jsoncodec::Marshal(b); }
template <class T>
bool Same(const T& a, const T& b) {
  return a == b;
}

template <class T>
void RoundTrip(std::string_view text) {
  T first{};
  base::Error err = jsoncodec::Unmarshal(text, first);

  boost::json::error_code ec;
  boost::json::value dom = boost::json::parse(text, ec);
  std::string canon = ec ? std::string() : boost::json::serialize(dom);
  boost::json::error_code canon_ec;
  if (!ec) boost::json::parse(canon, canon_ec);
  // A document keeps one member of a repeated name, the text decoder sees
  // them all: compare on the document's own text (when it has one: numbers
  // too large for a double are written as "Infinity").
  if (!ec && !canon_ec) {
    T from_text{};
    base::Error text_err = jsoncodec::Unmarshal(canon, from_text);
    T from_dom{};
    base::Error dom_err = jsoncodec::FromDom(dom, from_dom);
    FUZZ_CHECK(static_cast<bool>(text_err) == static_cast<bool>(dom_err),
               canon + "\n  text: " + (text_err ? text_err.message() : std::string("ok")) +
                   "; document: " + (dom_err ? dom_err.message() : std::string("ok")));
    if (!text_err) {
      FUZZ_CHECK(Same(from_text, from_dom), jsoncodec::Marshal(from_text) + " vs " + jsoncodec::Marshal(from_dom));
    }
  }
  if (err) return;

  std::string json = jsoncodec::Marshal(first);
  boost::json::parse(json, ec);
  FUZZ_CHECK(!ec, "encoding is not JSON: " + json);
  T second{};
  err = jsoncodec::Unmarshal(json, second);
  FUZZ_CHECK(!err, json + ": " + err.message());
  FUZZ_CHECK(Same(first, second), json + " decoded to " + jsoncodec::Marshal(second));
  FUZZ_CHECK(jsoncodec::Marshal(second) == json, json + " became " + jsoncodec::Marshal(second));
}

}  // namespace
}  // namespace orvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  fuzz::FuzzInput in(data, size);
  uint8_t type = in.Byte();
  std::string_view text = in.Rest();
  switch (type % 7) {
    case 0: RoundTrip<ipn::Prefs>(text); break;
    case 1: RoundTrip<ipn::MaskedPrefs>(text); break;
    case 2: RoundTrip<netmap::NetworkMap>(text); break;
    case 3: RoundTrip<ipn::LoginProfile>(text); break;
    case 4: RoundTrip<std::vector<ipn::LoginProfile>>(text); break;
    case 5: RoundTrip<ipn::EngineStatus>(text); break;
    case 6: RoundTrip<ipn::Notify>(text); break;
  }
  return 0;
}
