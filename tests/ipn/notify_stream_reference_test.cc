// The streaming decoder against two references on the same bytes: Boost.JSON's
// incremental parser driving the same record builder (the reader the stream
// had before, kept here as the yardstick), and the whole-document path
// (boost::json::parse, then conversion). Records must match byte for byte
// after re-encoding, and bad input must fail with the same text, whatever
// the sizes of the pieces the bytes arrive in.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

#include "fixture.h"
#include "ipn/notify_stream_decoder.h"
#include "types/jsoncodec/decode.h"
#include "support/notify_stream_reference.h"

namespace orvane::testing {
// Readable failures: how many notifications, their start, then the end.
void PrintTo(const NotifyStreamOutcome& o, std::ostream* os) {
  *os << o.notifies.size() << " notifications";
  for (const auto& n : o.notifies) *os << "\n  " << n.substr(0, 300);
  *os << "\n  then: " << o.error;
}
}  // namespace orvane::testing

namespace orvane::ipn {
namespace {

using testing::NotifyStreamOutcome;
using Outcome = NotifyStreamOutcome;

std::vector<std::string_view> Cut(std::string_view s, size_t piece) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size(); i += piece) out.push_back(s.substr(i, piece));
  return out;
}

Outcome Ours(const std::vector<std::string_view>& pieces) { return testing::StreamDecode(pieces); }
Outcome Reference(const std::vector<std::string_view>& pieces) { return testing::ReferenceDecode(pieces); }
using testing::SurrogateFamily;

TEST(NotifyStreamReferenceTest, FixtureMapsMatchBothReferencesWhateverThePieceSize) {
  // Two notifications back to back: a map of three peers, then a small one.
  std::string stream = fixture::MakeNotifyJson(3) + R"({"State":6,"BrowseToURL":"https://x/\u00e9\ud83d\ude00"})";
  Outcome whole = Reference({stream});
  ASSERT_EQ(whole.notifies.size(), 2u) << whole.error;
  EXPECT_EQ(whole.error, "EOF");

  // The document path, notification by notification.
  size_t first_end = stream.find("\n{") + 1;
  for (auto [i, text] : {std::pair<size_t, std::string_view>{0, std::string_view(stream).substr(0, first_end)},
                         {1, std::string_view(stream).substr(first_end)}}) {
    Notify dom;
    ASSERT_FALSE(jsoncodec::FromDom(boost::json::parse(text), dom));
    EXPECT_EQ(jsoncodec::Marshal(dom), whole.notifies[i]);
  }

  // Every piece size up to 1 KiB (a cut at every offset of every token
  // kind), then a spread of larger ones up to the whole stream.
  for (size_t piece = 1; piece <= stream.size(); piece += piece < 1024 ? 1 : 331) {
    ASSERT_EQ(Ours(Cut(stream, piece)), whole) << "pieces of " << piece << " bytes";
  }
  EXPECT_EQ(Ours({stream}), whole);
}

TEST(NotifyStreamReferenceTest, LargeFixtureInPipeSizedPiecesMatchesTheReference) {
  std::string stream = fixture::MakeNotifyJson(400);
  Outcome ref = Reference(Cut(stream, 64 * 1024));
  ASSERT_EQ(ref.notifies.size(), 1u) << ref.error;
  for (size_t piece : {size_t{4096}, size_t{64 * 1024} + 7, stream.size()}) {
    EXPECT_EQ(Ours(Cut(stream, piece)), ref) << "pieces of " << piece << " bytes";
  }
}

// Each case: a stream, cut in every piece size, must end like the reference.
struct Case {
  const char* name;
  std::string stream;
};

std::string Nested(int depth, std::string_view open, std::string_view close) {
  std::string s = R"({"Version":)";
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s + "}";
}

TEST(NotifyStreamReferenceTest, EveryKindOfInputEndsAsTheReferenceEnds) {
  const std::vector<Case> cases = {
      // Well formed, with every token kind inside kept and skipped members.
      {"escapes and unicode", R"({"Version":"a\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00z","Unknown":"\ud83d\ude00\n"})"},
      {"invalid utf-8 becomes U+FFFD", "{\"Version\":\"a\xff\xc3(b\",\"ErrMessage\":\"\xe2\x82\"}"},
      {"skipped values of every kind", R"({"X":[1,-2.5e+3,true,false,null,{"a":[{}],"b":"c"},[]],"Y":{},"State":2})"},
      {"numbers at the edges", R"({"LocalTCPPort":65535,"State":-0}{"Engine":{"RBytes":9223372036854775807,"WBytes":-9223372036854775808,"NumLive":0}})"},
      {"white space everywhere", " \r\n\t{ \"State\" : 6 , \"Version\" : \"v\" } \n { } "},
      {"empty containers", R"({"LoginFinished":{},"Prefs":{"AdvertiseTags":[],"AdvertiseRoutes":null}})"},
      {"notifications back to back", R"({"State":1}{"State":2}{"State":3})"},
      // Wrong kinds and values out of range.
      {"string for a number", R"({"State":"Running"})"},
      {"number for a string", R"({"Version":12})"},
      {"object for a list", R"({"Prefs":{"AdvertiseTags":{}}})"},
      {"array at the top", R"([{"State":1}])"},
      {"number at the top", "12 "},
      {"too big for uint16", R"({"LocalTCPPort":65536})"},
      {"negative for uint16", R"({"LocalTCPPort":-1})"},
      {"fraction for an integer", R"({"State":1.0})"},
      {"exponent for an integer", R"({"State":1e2})"},
      {"beyond 64 bits", R"({"State":18446744073709551616})"},
      {"uint64 for an int64", R"({"Engine":{"RBytes":9223372036854775808}})"},
      {"bad key text", R"({"NetMap":{"Peers":[{"Key":"nodekey:zz"}]}})"},
      {"bad prefix text", R"({"NetMap":{"Addresses":["100.64.0.1/33"]}})"},
      {"bad time text", R"({"NetMap":{"Expiry":"yesterday"}})"},
      {"bad map key", R"({"NetMap":{"UserProfiles":{"x":{}}}})"},
      // Malformed JSON, in kept and in skipped members.
      {"missing value", R"({"State":6}{"State":,})"},
      {"trailing comma", R"({"State":6,})"},
      {"trailing comma in a skipped list", R"({"X":[1,2,]})"},
      {"missing colon", R"({"State" 6})"},
      {"key not a string", R"({State:6})"},
      {"bad literal", R"({"X":tru})"},
      {"bad literal kept", R"({"ErrMessage":nul,"State":1})"},
      {"literal run on", R"({"X":truex})"},
      {"leading zero", R"({"State":01})"},
      {"lone minus", R"({"X":-})"},
      {"dot without digits", R"({"X":1.})"},
      {"exponent without digits", R"({"X":1e+})"},
      {"exponent overflow", R"({"X":1e2147483648})"},
      {"largest exponent", R"({"X":1e2147483647,"State":2})"},
      {"control character in a string", "{\"Version\":\"a\nb\"}"},
      {"control character in a skipped key", "{\"X\":{\"a\tb\":1}}"},
      {"bad escape", R"({"Version":"\x"})"},
      {"short unicode escape", R"({"Version":"\u12G4"})"},
      {"lone low surrogate", R"({"Version":"\udc00"})"},
      {"high surrogate then text", R"({"Version":"\ud800x"})"},
      {"high surrogate then other escape", R"({"Version":"\ud800\n"})"},
      {"high surrogate then bad low", R"({"Version":"\ud800\u0041"})"},
      {"mismatched brackets", R"({"X":[1}})"},
      {"close at the start", "}"},
      {"garbage between notifications", R"({"State":1}x{"State":2})"},
      // Truncated.
      {"truncated in a key", R"({"State":6}{"Sta)"},
      {"truncated in a string", R"({"Version":"abc)"},
      {"truncated in an escape", R"({"Version":"\u00)"},
      {"truncated in a number", R"({"State":12)"},
      {"truncated in a literal", R"({"X":fals)"},
      {"truncated after a colon", R"({"State":)"},
      {"only white space", "  \n"},
      // Depth: a thousand levels are allowed, one more is not.
      {"1000 levels", Nested(999, "[", "]")},
      {"1001 levels", Nested(1000, "[", "]")},
      {"1001 levels of objects", Nested(1000, R"({"a":)", "}")},
  };
  for (const Case& c : cases) {
    Outcome ref = Reference({c.stream});
    Outcome got_whole = Ours({c.stream});
    ref.error = SurrogateFamily(ref.error);
    got_whole.error = SurrogateFamily(got_whole.error);
    EXPECT_EQ(got_whole, ref) << c.name;
    for (size_t piece = 1; piece < c.stream.size(); ++piece) {
      Outcome got = Ours(Cut(c.stream, piece));
      got.error = SurrogateFamily(got.error);
      ASSERT_EQ(got, ref) << c.name << ", pieces of " << piece << " bytes";
    }
  }
}

}  // namespace
}  // namespace orvane::ipn
