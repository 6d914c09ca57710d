// Node keys and log IDs from their text forms (the daemon's JSON, the
// configuration file).
//  - A text that parses is written back by String() as the canonical form
//    (lower-case hex), which parses to the same value; a text that differs
//    from the canonical form only by hex case parses too.
//  - A text that does not parse changes nothing passed to UnmarshalText.
#include <string>

#include "base/format.h"
#include "base/strings.h"
#include "common/check.h"
#include "common/fuzz_input.h"
#include "types/key/node_public.h"
#include "types/logid/logid.h"

namespace orvane {
namespace {

void CheckNodeKey(std::string_view text) {
  auto k = key::ParseNodePublic(text);
  key::NodePublic target;
  base::Error err = key::UnmarshalText(text, target);
  FUZZ_CHECK(k.has_value() == !err, base::Sprintf("ParseNodePublic and UnmarshalText disagree on %q", text));
  if (!k) {
    FUZZ_CHECK(target.IsZero(), "a failed UnmarshalText changed its target");
    return;
  }
  FUZZ_CHECK(target == *k);
  std::string s = k->String();
  FUZZ_CHECK(s == base::AsciiLower(text), base::Sprintf("%q written back as %q", text, s));
  auto again = key::ParseNodePublic(s);
  FUZZ_CHECK(again && *again == *k, s);
  std::string appended;
  key::AppendText(appended, *k);
  FUZZ_CHECK(appended == s, appended);
}

template <typename ID, typename ParseFn>
void CheckLogID(std::string_view text, ParseFn parse) {
  auto id = parse(text);
  ID target;
  base::Error err = target.UnmarshalText(text);
  FUZZ_CHECK(id.has_value() == !err, base::Sprintf("parse and UnmarshalText disagree on %q", text));
  if (!id) {
    FUZZ_CHECK(target.IsZero(), "a failed UnmarshalText changed its target");
    return;
  }
  std::string s = id->String();
  FUZZ_CHECK(s.size() == 64 && s == base::AsciiLower(text), base::Sprintf("%q written back as %q", text, s));
  auto again = parse(s);
  FUZZ_CHECK(again && *again == *id, s);
}

}  // namespace
}  // namespace orvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckNodeKey(text);
  CheckLogID<logid::PrivateID>(text, logid::ParsePrivateID);
  CheckLogID<logid::PublicID>(text, logid::ParsePublicID);
  // The private ID's public half is a pure function of it.
  if (auto id = logid::ParsePrivateID(text)) FUZZ_CHECK(id->Public() == id->Public());
  return 0;
}
