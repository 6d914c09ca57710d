// The batch's JSON check against the full parser as the reference: the quick
// scan must never disagree with it.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

#include "logvane/valid_json.h"

namespace orvane::logvane {
namespace {

bool Reference(std::string_view text) {
  boost::json::parse_options opts;
  opts.max_depth = 10000;
  opts.allow_invalid_utf8 = true;
  boost::json::error_code ec;
  (void)boost::json::parse(text, ec, {}, opts);
  return !ec;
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
      {std::string(10000, '[') + std::string(10000, ']'), true},
      {std::string(10001, '[') + std::string(10001, ']'), false},
      {std::string(70, '[') + std::string(69, ']'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(Reference(c.text), c.valid) << "table entry disagrees with the full parser";
    EXPECT_EQ(ValidJson(c.text), c.valid);
    // Every cut of a valid text is a torn line, as a crash leaves one.
    if (c.valid && c.text.size() < 200) {
      for (size_t n = 0; n < c.text.size(); ++n) {
        std::string_view cut = std::string_view(c.text).substr(0, n);
        EXPECT_EQ(ValidJson(cut), Reference(cut)) << "cut at " << n;
      }
    }
  }
}

}  // namespace
}  // namespace orvane::logvane
