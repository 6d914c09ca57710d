// The batch's JSON check against the full parser as the reference: the quick
// scan must never disagree with it.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "logvane/json_line_parser.h"
#include "logvane/valid_json.h"

namespace orvane::logvane {
namespace {

bool Reference(std::string_view text) {
  boost::json::parse_options opts;
  opts.max_depth = kMaxJsonDepth;
  opts.allow_invalid_utf8 = true;
  boost::json::error_code ec;
  (void)boost::json::parse(text, ec, {}, opts);
  return !ec;
}

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// ValidJson on a copy of exactly the text's size, so that the sanitizer
// reports any read past its end.
bool Check(std::string_view text) {
  std::vector<char> copy(text.begin(), text.end());
  return ValidJson(std::string_view(copy.data(), copy.size()));
}

TEST(ValidJsonTest, AgreesWithFullParser) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {R"({"logvane": {"client_time": "2024-03-05T10:20:30.000731Z","proc_id": 3141592653,"proc_seq": 1}, "text": "hi"})" "\n", true},
      {"{}", true},
      {" \t{ }\r\n", true},
      {"[1, -0, 0.5, -12.25, true, false, null, \"\", [], {}]", true},
      {"{\"a\":\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9\"}", true},
      {"{\"a\":\"\\ud83d\\ude00\"}", true},
      {std::string("{\"a\":\"\xff\xfe invalid utf-8 plain long text\"}"), true},
      {"{\"a\":\"x\x7f\"}", true},
      {"{\"a\":1e5}", true},
      {"{\"a\":-1.5E-7}", true},
      {"{\"a\":1e2147483648}", false},
      {"{\"a\":123456789012345678901234567890}", true},
      {"", false},
      {"   ", false},
      {"{", false},
      {"{\"a\":1", false},
      {"{\"a\" 1}", false},
      {"{a:1}", false},
      {"{\"a\":1,}", false},
      {"[1,]", false},
      {"{\"a\":01}", false},
      {"{\"a\":1.}", false},
      {"{\"a\":.5}", false},
      {"{\"a\":+1}", false},
      {"{\"a\":-}", false},
      {"{\"a\":1e}", false},
      {"{\"a\":tru}", false},
      {"{\"a\":nulls}", false},
      {"{\"a\":NaN}", false},
      {"{\"a\":\"unterminated}", false},
      {"{\"a\":\"tab\tinside\"}", false},
      {std::string("{\"a\":\"nul\0inside long enough to cross words\"}", 45), false},
      {"{\"a\":\"\\x\"}", false},
      {"{\"a\":\"\\u12g4\"}", false},
      {"{\"a\":\"\\ud83d\"}", false},
      {"{\"a\":\"\\ud83d\\n\"}", false},
      {"{\"a\":\"\\ud83d\\u0041\"}", false},
      {"{\"a\":\"\\ude00\"}", false},
      {"{}{}", false},
      {"{} x", false},
      {"{\"a\":1} // comment", false},
      {"{\"a\":[1}", false},
      {"{\"a\":{]}", false},
      {std::string(64, '[') + std::string(64, ']'), true},
      {std::string(65, '[') + std::string(65, ']'), true},
      {std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), true},
      {std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'), false},
      {std::string(70, '[') + std::string(69, ']'), false},
      {std::string("{\"\xff\xfe key\": 1}"), true},
      {"{\"a\":\"\x1f\"}", false},
      {"{\"a\":\" \"}", true},
      // Only space, tab, CR and LF separate tokens.
      {std::string("{\"a\":1,\0\"b\":2}", 14), false},
      {"[1,\v2]", false},
      {"[1,\f2]", false},
      {"[1]\v", false},
      {" {\t\"a\" :\r\n[ 1 ,\n2 ] , \"b\" : { } }\n", true},
      {"[\"\",\"x\",{\"\":[]},\"\\\"\"]", true},
      // Strings just under, at and over one and two blocks: their cuts end
      // strings at every offset of a block.
      {"{\"a\":\"" + std::string(15, 'x') + "\",\"" + std::string(16, 'y') + "\":\"" + std::string(17, 'z') +
           "\",\"b\":[\"" + std::string(31, 'x') + "\",\"" + std::string(32, 'y') + "\",\"" + std::string(33, 'z') + "\"]}",
       true},
      {"{\"a\":\"" + std::string(14, 'x') + "\\n" + std::string(14, 'y') + "\\u00e9" + std::string(13, 'z') + "\"}\n", true},
      // Special bytes as dense as they come, in texts of 1 KiB and just over.
      {"[\"" + Repeat("\\\\", 510) + "\"]", true},
      {"[\"" + Repeat("\\\\", 510) + "\"] ", true},
      {"[" + Repeat("\"\",", 340) + "\"\"]", true},
      {"[" + Repeat("\"\",", 340) + "\"\"] ", true},
      {"[\"" + Repeat("\\\\", 1000) + "\"]", true},
      {"{\"a\":\"" + std::string(20000, 'x') + "\"}", true},
      {"{\"a\":\"" + std::string(20000, 'x') + "\x01\"}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(Reference(c.text), c.valid) << "table entry disagrees with the full parser";
    EXPECT_EQ(Check(c.text), c.valid);
    // Every cut of a valid text is a torn line, as a crash leaves one.
    if (c.valid && c.text.size() < 200) {
      for (size_t n = 0; n < c.text.size(); ++n) {
        std::string_view cut = std::string_view(c.text).substr(0, n);
        EXPECT_EQ(Check(cut), Reference(cut)) << "cut at " << n;
      }
    }
  }
}

// Special bytes are found 16 at a time, in 64-byte words from the text's start
// (or from a long text's strings' starts), the last ones in the 16 bytes that
// end the text: every kind of byte a string's scan stops at, or must not stop
// at, at every offset of a string over four blocks long, at several distances
// from the text's end.
TEST(ValidJsonTest, AgreesWithFullParserAtEveryStringOffset) {
  const std::string kBytes[] = {
      "\"", "\\\"", "\\\\", "\\n", "\\u00e9", "\\ud83d\\ude00", "\\", "\\x", "\\u12", "\\ud83d",
      std::string(1, '\0'), "\x01", "\x1f", "\t", "\n", " ", "\x7f", "\x80", "\xff",
  };
  const struct {
    std::string head, tail;
  } kPlaces[] = {
      {"{\"", "\":1}"},        // a key
      {"{\"k\":\"", "\"}\n"},  // a member's value, as in a log record
      {"[\"", "\"]"},          // an element
      {"\"", "\""},            // the whole text: the string ends where the text does
      // A value after a long one: in a text too long to list its special
      // bytes up front.
      {"{\"a\":\"" + std::string(1100, 'a') + "\",\"k\":\"", "\"}\n"},
  };
  for (const auto& place : kPlaces) {
    for (const std::string& special : kBytes) {
      for (size_t before = 0; before < 70; ++before) {
        for (size_t after : {0, 1, 2, 15, 16, 17}) {
          std::string text = place.head + std::string(before, 'x') + special + std::string(after, 'y') + place.tail;
          ASSERT_EQ(Check(text), Reference(text)) << "text " << testing::PrintToString(text);
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvane::logvane
