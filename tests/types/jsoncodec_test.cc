/*
 * Tests the JSON codec: quoting, unmarshalling of unknown, deep, null, duplicate, malformed and
 * invalid-UTF-8 input, the DOM walk against the SAX path, member order on output, and the stream
 * decoder's value boundaries. Item and Wide are described to the codec through TypeFor member
 * tables. The shuffled-object tests check that one stream decoder reading many objects in a row
 * fills each one as a fresh Unmarshal of that object alone would.
 */
#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "types/jsoncodec/decode.h"
#include "types/jsoncodec/record.h"
#include "types/jsoncodec/stream_decoder.h"
#include "logvane/small_stack.h"

namespace orvane::jsoncodec {
namespace {

// Covers the kinds used here: a string, signed and unsigned integers, a list, an optional and a
// map with integer keys; kGoTypeName is the type name errors give for the whole value.
struct Item {
  static constexpr std::string_view kGoTypeName = "test.Item";
  std::string Name;
  int64_t Size = 0;
  uint16_t Port = 0;
  std::vector<std::string> Tags;
  std::optional<bool> Flag;
  std::map<int64_t, std::string> Owners;
};

}  // namespace

// Table order is the order Marshal writes members; Port and Flag carry kOmitEmpty, so a zero Port
// and an unset Flag are left out.
template <>
struct TypeFor<Item> {
  static const Type& Get() {
    static constexpr Field kFields[] = {
        Member<&Item::Name>("Name"),
        Member<&Item::Size>("Size"),
        Member<&Item::Port>("Port", kOmitEmpty),
        Member<&Item::Tags>("Tags"),
        Member<&Item::Flag>("Flag", kOmitEmpty),
        Member<&Item::Owners>("Owners"),
    };
    static constexpr Type kType = RecordType<Item>(Item::kGoTypeName, kFields);
    return kType;
  }
};

namespace {

// Member names of eight bytes and more, compared as words.
struct Wide {
  static constexpr std::string_view kGoTypeName = "test.Wide";
  // The names are 12, 20, 8, 9, 16 and 17 bytes long, so they end on, just past or between
  // eight-byte words.
  std::string ComputedName;
  std::string ComputedNameWithHost;
  int64_t EightChr = 0;
  int64_t NineChars = 0;
  std::string SixteenCharsLong;
  int64_t SeventeenCharsLon = 0;
};

}  // namespace

template <>
struct TypeFor<Wide> {
  static const Type& Get() {
    static constexpr Field kFields[] = {
        Member<&Wide::ComputedName>("ComputedName"),
        Member<&Wide::ComputedNameWithHost>("ComputedNameWithHost"),
        Member<&Wide::EightChr>("EightChr"),
        Member<&Wide::NineChars>("NineChars"),
        Member<&Wide::SixteenCharsLong>("SixteenCharsLong"),
        Member<&Wide::SeventeenCharsLon>("SeventeenCharsLon"),
    };
    static constexpr Type kType = RecordType<Wide>(Wide::kGoTypeName, kFields);
    return kType;
  }
};

namespace {

TEST(WriterTest, EscapesLikeTheDaemon) {
  std::string out;
  // Quote, backslash, control bytes, HTML-sensitive characters, U+2028, a stray 0xff byte and a
  // valid é: only é passes through unescaped.
  AppendQuoted(out, "a\"b\\c\n\r\t\x01<>&\xe2\x80\xa8\xff\xc3\xa9");
  EXPECT_EQ(out, R"("a\"b\\c\n\r\t\u0001\u003c\u003e\u0026\u2028\ufffdé")");
}

TEST(UnmarshalTest, SkipsUnknownMembersAtAnyDepth) {
  Item it;
  // The unknown member X holds its own "Name", which must not reach the record; only the top-level
  // Name counts.
  ASSERT_FALSE(Unmarshal(R"({"X":{"a":[1,{"b":"c"}],"Name":"no"},"Name":"n","Y":[[]],"Size":7})", it));
  EXPECT_EQ(it.Name, "n");
  EXPECT_EQ(it.Size, 7);
}

TEST(UnmarshalTest, NestingIsBoundedAndFitsAOneMebibyteStack) {
  // As deep as allowed works; deeper fails cleanly, on the stack size every
  // Windows thread gets by default.
  struct Case {
    size_t depth;
    bool ok;
  } cases[] = {{kMaxDepth - 1, true}, {kMaxDepth + 1, false}, {20000, false}};
  for (const Case& c : cases) {
    // The outer object counts as a level: with depth 5, X holds four nested arrays, five levels in
    // all.
    std::string doc = R"({"Name":"n","X":)" + std::string(c.depth - 1, '[') + std::string(c.depth - 1, ']') + "}";
    base::Error err;
    Item it;
    ASSERT_TRUE(logvane::testing::RunOnStack(logvane::testing::kWindowsDefaultStack, [&] { err = Unmarshal(doc, it); }));
    EXPECT_EQ(!err, c.ok) << c.depth << ": " << err.message();
    if (c.ok) {
      EXPECT_EQ(it.Name, "n");
    }
  }
}

TEST(UnmarshalTest, NullLeavesPlainValuesAndEmptiesListsAndOptionals) {
  Item it{.Name = "keep", .Size = 3, .Tags = {"a"}, .Flag = true, .Owners = {{1, "x"}}};
  ASSERT_FALSE(Unmarshal(R"({"Name":null,"Size":null,"Tags":null,"Flag":null,"Owners":null})", it));
  EXPECT_EQ(it.Name, "keep");
  EXPECT_EQ(it.Size, 3);
  EXPECT_TRUE(it.Tags.empty());
  EXPECT_FALSE(it.Flag.has_value());
  EXPECT_TRUE(it.Owners.empty());
}

TEST(UnmarshalTest, LaterDuplicateMemberReplacesEarlierList) {
  Item it;
  ASSERT_FALSE(Unmarshal(R"({"Tags":["a","b"],"Tags":["c"]})", it));
  EXPECT_EQ(it.Tags, std::vector<std::string>{"c"});
}

TEST(UnmarshalTest, ReportsWrongKindsAndBadValues) {
  // The expected texts use Go-style wording; a map key that is not an integer is reported as the
  // number "abc".
  const struct {
    std::string_view json, error;
  } cases[] = {
      {R"({"Size":"x"})", "json: cannot unmarshal string into Go struct field Item.Size of type int64"},
      {R"({"Size":1.5})", "json: cannot unmarshal number 1.5 into Go struct field Item.Size of type int64"},
      {R"({"Port":65536})", "json: cannot unmarshal number 65536 into Go struct field Item.Port of type uint16"},
      {R"({"Port":-1})", "json: cannot unmarshal number -1 into Go struct field Item.Port of type uint16"},
      {R"({"Tags":[1]})", "json: cannot unmarshal number 1 into Go struct field Item.Tags of type string"},
      {R"({"Flag":{}})", "json: cannot unmarshal object into Go struct field Item.Flag of type bool"},
      {R"({"Owners":{"abc":"x"}})", "json: cannot unmarshal number abc into Go value of type int64"},
      {R"([])", "json: cannot unmarshal array into Go value of type test.Item"},
      {R"({"Name":"a"} x)", "invalid character \"x\" after top-level value"},
      {"", "unexpected end of JSON input"},
      {R"({"Name":"a")", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    Item it;
    base::Error err = Unmarshal(c.json, it);
    EXPECT_EQ(err.message(), c.error) << c.json;
  }
}

TEST(UnmarshalTest, BadStringsReadAsReplacementCharacterAndTheRestStays) {
  const struct {
    std::string json;
    std::string want;
  } cases[] = {
      {"\"\\ud800\"", "\uFFFD"},
      {"\"a\\udfffb\"", "a\uFFFDb"},
      {"\"\\ud800\\u0041\"", "\uFFFDA"},
      {"\"\\ud800\\ud800\\udc00\"", "\uFFFD\U00010000"},
      {"\"\\ud83d\\ude00\"", "\U0001F600"},
      {"\"\\\\ud800\"", "\\ud800"},
      {"\"\xff.txt\"", "\uFFFD.txt"},
      {"\"\xe2\x82\"", "\uFFFD\uFFFD"},
      {"\"\xed\xa0\x80\"", "\uFFFD\uFFFD\uFFFD"},  // a surrogate in UTF-8 form
  };
  for (const auto& c : cases) {
    std::string got;
    ASSERT_FALSE(Unmarshal(c.json, got)) << testing::PrintToString(c.json);
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.json);
  }
  // One bad entry of a list leaves the others readable; a bad member name
  // is no member at all.
  std::vector<Item> items;
  // The first entry's Name holds a lone low surrogate escape, the second a raw 0xff byte, and the
  // third a member name with 0xff ahead of the real Name.
  ASSERT_FALSE(Unmarshal("[{\"Name\":\"\\udfffx\",\"Size\":1},{\"Name\":\"\xff\",\"Size\":2},"
                         "{\"N\xffme\":\"y\",\"Name\":\"ok.txt\",\"Size\":3}]",
                         items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Name, "\uFFFDx");
  EXPECT_EQ(items[1].Name, "\uFFFD");
  EXPECT_EQ(items[2].Name, "ok.txt");
  EXPECT_EQ(items[2].Size, 3);
}

TEST(UnmarshalTest, DocumentWalkFillsTheSameRecord) {
  std::string_view json = R"({"Name":"n","Size":-4,"Tags":["t"],"Flag":false,"Owners":{"12345":"u"}})";
  Item sax, dom;
  ASSERT_FALSE(Unmarshal(json, sax));
  // FromDom walks a parsed boost::json value instead of parser events; the marshalled texts are
  // compared so that every member is checked at once.
  ASSERT_FALSE(FromDom(boost::json::parse(json), dom));
  EXPECT_EQ(Marshal(sax), Marshal(dom));
  EXPECT_EQ(dom.Owners.at(12345), "u");
  EXPECT_EQ(dom.Flag, std::optional<bool>(false));
}

TEST(MarshalTest, WritesTableOrderOmitsEmptyAndSortsMapKeysAsText) {
  Item it{.Name = "n", .Owners = {{9, "nine"}, {10, "ten"}}};
  // Map keys sort as text, so "10" comes before "9"; an empty Tags list is written as null, and a
  // zero Size stays because it has no kOmitEmpty.
  EXPECT_EQ(Marshal(it), R"({"Name":"n","Size":0,"Tags":null,"Owners":{"10":"ten","9":"nine"}})");
  it.Flag = false;
  it.Port = 80;
  it.Tags = {"a"};
  EXPECT_EQ(Marshal(it), R"({"Name":"n","Size":0,"Port":80,"Tags":["a"],"Flag":false,"Owners":{"10":"ten","9":"nine"}})");
}

TEST(StreamDecoderTest, ReportsEachValueEndAndWhereItWas) {
  Item it;
  StreamDecoder d(Slot{&TypeOf<Item>(), &it});
  std::string_view input = " {\"Size\":1}\n{\"Si";
  auto p = d.Write(input);
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(p->value_done);
  // Consumption stops after the newline following the first object, so the next Write starts at
  // the partial one.
  EXPECT_EQ(input.substr(0, p->consumed), " {\"Size\":1}\n");
  EXPECT_EQ(it.Size, 1);
  input.remove_prefix(p->consumed);
  p = d.Write(input);
  ASSERT_TRUE(p.has_value());
  EXPECT_FALSE(p->value_done);
  // The partial object is consumed entirely and held in the decoder, which is why Finish reports
  // an unfinished value.
  EXPECT_EQ(p->consumed, input.size());
  EXPECT_TRUE(d.InValue());
  EXPECT_EQ(d.Finish().message(), "unexpected EOF");
}

// Objects of T, one per round, their members in the order `names` starts
// with (its first `members` entries), with changes mixed in: members moved,
// dropped, and other names inserted. Returns the stream and its objects.
std::pair<std::string, std::vector<std::string>> ShuffledObjects(
    const std::vector<std::string>& names, size_t members,
    const std::function<std::string(const std::string&, int)>& value_for) {
  std::string stream;
  std::vector<std::string> objects;
  // A fixed xorshift seed gives the same stream on every run, so a failure repeats.
  uint64_t rng = 12345;
  auto next = [&rng] {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> order(names.begin(), names.begin() + static_cast<long>(members));
    // Every fifth round inserts one to four names from the whole list (members too, so duplicates
    // appear); rounds 3 mod 7 drop a member and rounds 5 mod 11 swap two, and these can fall in
    // the same round.
    if (round % 5 == 4) {
      for (size_t i = 0, n = next() % 4 + 1; i < n; ++i) {
        order.insert(order.begin() + static_cast<long>(next() % (order.size() + 1)), names[next() % names.size()]);
      }
    }
    if (round % 7 == 3) order.erase(order.begin() + static_cast<long>(next() % order.size()));
    if (round % 11 == 5) std::swap(order[next() % order.size()], order[next() % order.size()]);
    std::string obj = "{";
    for (size_t i = 0; i < order.size(); ++i) {
      if (i) obj += ",";
      obj += "\"" + order[i] + "\":" + value_for(order[i], round);
    }
    obj += "}";
    objects.push_back(obj);
    stream += obj + "\n";
  }
  return {stream, objects};
}

// Each object read from one stream decoder is what a decoder of that object
// alone makes of it.
template <class T>
void ExpectSameAsEachAlone(const std::string& stream, const std::vector<std::string>& objects) {
  // One record and one decoder serve every object; the record is reset after each, so only what
  // the decoder carries over can cause a mismatch.
  T it;
  StreamDecoder d(Slot{&TypeOf<T>(), &it});
  std::string_view input = stream;
  for (const std::string& obj : objects) {
    auto p = d.Write(input);
    ASSERT_TRUE(p.has_value()) << obj << ": " << p.error().message();
    ASSERT_TRUE(p->value_done) << obj;
    input.remove_prefix(p->consumed);
    T want;
    // The reference is a fresh Unmarshal of the object alone; the comparison goes through Marshal,
    // so T needs no operator==.
    ASSERT_FALSE(Unmarshal(obj, want)) << obj;
    EXPECT_EQ(Marshal(it), Marshal(want)) << obj;
    it = T{};
  }
}

// A value that fits no member: a name that lands on one fails the decode.
constexpr std::string_view kFitsNoMember = R"({"junk":[1,"two"]})";

// One decoder remembers, per position in an object, the member name it met
// there. Objects whose members come in another order, with one more or one
// less, or with names one byte off a member's (at the start, middle or end,
// and of every length around the word sizes compared at once) must still land
// exactly where a decoder without that memory puts them.
TEST(StreamDecoderTest, MembersInChangingOrdersAndNearMissNamesLandAsWithoutMemory) {
  // The first six are Item's members; the rest differ by one byte, by case, by a trailing space or
  // by length, and include the empty name and names of 8 and 9 bytes.
  const std::vector<std::string> names = {
      "Name", "Size", "Port", "Tags", "Flag", "Owners",              // members
      "Nam",  "Namf", "name", "Name ", "Sizes", "Xize", "Owner",       // near misses
      "OwnerS", "Ownerz", "Tag", "T", "", "FlagFlagFlagFlagFlagFlag",  // and other lengths
      "Tags1234", "Tags12345"};
  auto [stream, objects] = ShuffledObjects(names, 6, [](const std::string& name, int round) -> std::string {
    if (name == "Name") return "\"n" + std::to_string(round) + "\"";
    if (name == "Size") return std::to_string(round);
    if (name == "Port") return std::to_string(round % 100);
    if (name == "Tags") return R"(["t"])";
    if (name == "Flag") return round % 2 ? "true" : "false";
    if (name == "Owners") return R"({"1":"x"})";
    // A stream decoder that wrongly matched a near miss to a member would fail on this value,
    // while the standalone decode skips it as unknown.
    return std::string(kFitsNoMember);
  });
  ExpectSameAsEachAlone<Item>(stream, objects);
}

TEST(StreamDecoderTest, LongMemberNamesAndTheirNearMissesLandAsWithoutMemory) {
  // The near misses change the first, a middle or the last byte of a long name, or add or drop a
  // byte at its end.
  const std::vector<std::string> names = {
      "ComputedName", "ComputedNameWithHost", "EightChr", "NineChars", "SixteenCharsLong", "SeventeenCharsLon",
      "ComputedNamf", "DomputedName", "ComputedNameWithHosT", "ComputedNameWithHost1", "ComputedXameWithHost",
      "EightChx", "XightChr", "NineCharZ", "SixteenCharsLonG", "SixteenXharsLong", "SeventeenCharsLoN",
      "SeventeenCharsLo", "SeventeenChXrsLon"};
  auto [stream, objects] = ShuffledObjects(names, 6, [](const std::string& name, int round) -> std::string {
    if (name == "ComputedName" || name == "ComputedNameWithHost" || name == "SixteenCharsLong") {
      return "\"" + name + std::to_string(round) + "\"";
    }
    if (name == "EightChr" || name == "NineChars" || name == "SeventeenCharsLon") return std::to_string(round);
    return std::string(kFitsNoMember);
  });
  ExpectSameAsEachAlone<Wide>(stream, objects);
}

}  // namespace
}  // namespace orvane::jsoncodec
