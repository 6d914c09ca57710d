/*
 * Checks AppendJsonRecord. A line that parses as a JSON object is re-encoded with its members
 * sorted by key, the stamp is merged under "logvane" and the level is added as "v". A line that
 * does not parse becomes the "text" member of a JSON record. Every expected string is the whole
 * output, final newline included, because Encode starts from an empty string.
 */
#include "logvane/json_record.h"

#include <gtest/gtest.h>

#include "logvane/json_value.h"

namespace orvane::logvane {
namespace {

// The defaults give an empty stamp, level 0 and normal memory, so the output has no "logvane" or
// "v" member unless the line itself brings one.
std::string Encode(std::string_view line, const Stamp& stamp = {}, int level = 0, bool low_mem = false) {
  std::string out;
  AppendJsonRecord(out, line, stamp, level, low_mem);
  return out;
}

TEST(JsonRecord, MembersSortedAtEveryDepthWithStampAndLevel) {
  Stamp s{base::Time::FromUTCDate(2024, 3, 5, 10, 20, 30, 500000000), 7, 2};
  // The half second prints as ".5", and level 2 becomes "v":2. The added keys sort among the
  // line's own keys, so "logvane" falls between "a" and "m", and "v" between "m" and "z".
  EXPECT_EQ(Encode("{\"z\":1,\"a\":{\"y\":true,\"b\":null},\"m\":[3,\"s\"]}", s, 2),
            "{\"a\":{\"b\":null,\"y\":true},\"logvane\":{\"client_time\":\"2024-03-05T10:20:30.5Z\","
            "\"proc_id\":7,\"proc_seq\":2},\"m\":[3,\"s\"],\"v\":2,\"z\":1}\n");
}

TEST(JsonRecord, OwnLogvaneMemberMovesToErrorHasLogvane) {
  EXPECT_EQ(Encode("{\"logvane\":{\"x\":1},\"text\":\"t\"}"),
            "{\"error_has_logvane\":{\"x\":1},\"logvane\":null,\"text\":\"t\"}\n");
  // With a nonempty stamp, the moved member's place is filled by the stamp object instead of null.
  Stamp s{std::nullopt, 5, 0};
  EXPECT_EQ(Encode("{\"logvane\":\"mine\"}", s),
            "{\"error_has_logvane\":\"mine\",\"logvane\":{\"proc_id\":5}}\n");
  // A null member is not an error.
  EXPECT_EQ(Encode("{\"logvane\":null}"), "{\"logvane\":null}\n");
}

TEST(JsonRecord, UnparsableLineBecomesTextMemberOfJsonRecord) {
  Stamp s{std::nullopt, 0, 4};
  struct Case {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"{not json", "{\"logvane\":{\"proc_seq\":4},\"text\":\"{not json\"}\n"},
      {"{\"a\":1} trailing", "{\"logvane\":{\"proc_seq\":4},\"text\":\"{\\\"a\\\":1} trailing\"}\n"},
      {"{\"big\":1e400}", "{\"logvane\":{\"proc_seq\":4},\"text\":\"{\\\"big\\\":1e400}\"}\n"},
      {"{\"a\":1}\n", "{\"a\":1,\"logvane\":{\"proc_seq\":4}}\n"},  // trailing newline is white space
  };
  // The first three lines fall back to a text record holding the raw line escaped: a malformed
  // object, bytes after the object, and a number too large for a double. Only trailing white space
  // is accepted.
  for (const auto& c : cases) EXPECT_EQ(Encode(c.in, s), c.want) << c.in;
}

TEST(JsonRecord, HtmlCharactersEscapedAndInvalidUtf8Replaced) {
  EXPECT_EQ(Encode("{\"t\":\"<a&b>\"}"), "{\"t\":\"\\u003ca\\u0026b\\u003e\"}\n");
  // Invalid UTF-8 inside a parsed string becomes U+FFFD.
  EXPECT_EQ(Encode("{\"t\":\"a\xff" "b\"}"), "{\"t\":\"a\xEF\xBF\xBD" "b\"}\n");
  // In a line that does not parse, the invalid byte is written as \ufffd.
  EXPECT_EQ(Encode("{\xff"), "{\"text\":\"{\\ufffd\"}\n");
  EXPECT_EQ(Encode("{\"t\":\"\\u2028\\u0001\\b\\f\"}"), "{\"t\":\"\\u2028\\u0001\\b\\f\"}\n");
}

TEST(JsonRecord, LoneSurrogateEscapeReadsAsReplacementCharacter) {
  struct Case {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"{\"a\":\"\\udfff\"}", "{\"a\":\"\xEF\xBF\xBD\"}\n"},
      {"{\"a\":\"x\\ud800\"}", "{\"a\":\"x\xEF\xBF\xBD\"}\n"},
      // A leading surrogate before an escape that is not a trailing one: the
      // escape after it still counts.
      {"{\"a\":\"\\ud800\\u0041\"}", "{\"a\":\"\xEF\xBF\xBD" "A\"}\n"},
      {"{\"\\udc00k\":1}", "{\"\xEF\xBF\xBDk\":1}\n"},
      // A pair stays a pair; an escaped backslash is no escape.
      {"{\"a\":\"\\ud83d\\ude00\"}", "{\"a\":\"\xF0\x9F\x98\x80\"}\n"},
      {"{\"a\":\"\\\\ud800\"}", "{\"a\":\"\\\\ud800\"}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.want) << c.in;
}

TEST(JsonRecord, NumbersUseShortestDigitsInGoForms) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"1", "1"},           {"-0", "-0"},           {"0.1", "0.1"},
      {"1e20", "100000000000000000000"},           {"1e21", "1e+21"},
      {"0.000001", "0.000001"},                    {"0.0000001", "1e-7"},
      {"1.5e-10", "1.5e-10"},                      {"12345678901234567890", "12345678901234567000"},
      {"3.0", "3"},         {"1e-400", "0"},        {"-2.5E+3", "-2500"},
      {"123456789e300", "1.23456789e+308"},
  };
  // Each number is wrapped as member "n". Integers up to 1e20 print in full, and exponent form
  // starts at 1e21 and below 1e-6. A 20-digit integer prints as the shortest digits of its nearest
  // double, and 1e-400 underflows to 0.
  for (const auto& c : cases) {
    std::string line = std::string("{\"n\":") + c.in + "}";
    EXPECT_EQ(Encode(line), std::string("{\"n\":") + c.want + "}\n") << c.in;
  }
}

TEST(JsonRecord, RepeatedMemberKeepsLastValue) {
  EXPECT_EQ(Encode("{\"a\":1,\"a\":2}"), "{\"a\":2}\n");
}

TEST(JsonRecord, LowMemCutsLongTextTo254BytesWithEllipsis) {
  std::string text(300, 'x');
  // With low_mem, a 300-byte text keeps its first 254 bytes and gets the ellipsis appended. A text
  // of exactly 254 bytes is left whole.
  EXPECT_EQ(Encode("{\"text\":\"" + text + "\"}", {}, 0, true),
            "{\"text\":\"" + std::string(254, 'x') + "\xE2\x80\xA6\"}\n");
  EXPECT_EQ(Encode("{\"text\":\"" + std::string(254, 'y') + "\"}", {}, 0, true),
            "{\"text\":\"" + std::string(254, 'y') + "\"}\n");
}

}  // namespace
}  // namespace orvane::logvane
