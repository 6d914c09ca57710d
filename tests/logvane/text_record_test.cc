/*
 * Checks AppendTextRecord, which writes a plain line as the "text" member of a one-line JSON
 * record. The line is preceded by an optional "logvane" stamp object, the metrics string unescaped
 * and the level "v", each left out when empty or zero. One test parses a record with Boost.JSON to
 * show that every control byte reads back unchanged.
 */
#include "logvane/text_record.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace orvane::logvane {
namespace {

std::string Encode(std::string_view line, const Stamp& stamp, std::string_view metrics = "", int level = 0,
                   bool low_mem = false) {
  std::string out;
  AppendTextRecord(out, line, stamp, metrics, level, low_mem);
  return out;
}

TEST(TextRecord, FullStampLevelAndEscapesAreByteExact) {
  Stamp s{base::Time::FromUTCDate(2024, 3, 5, 10, 20, 30, 123000000), 7, 12};
  EXPECT_EQ(Encode("hello\tworld", s, "", 1),
            "{\"logvane\": {\"client_time\": \"2024-03-05T10:20:30.123Z\",\"proc_id\": 7,\"proc_seq\": 12}, "
            "\"v\":1,\"text\": \"hello\\tworld\"}\n");
}

TEST(TextRecord, StampPiecesDropIndependentlyWithoutTrailingComma) {
  base::Time t = base::Time::FromUTCDate(2024, 3, 5, 10, 20, 30);
  struct Case {
    Stamp stamp;
    const char* want;
  } cases[] = {
      {Stamp{t, 0, 0}, "{\"logvane\": {\"client_time\": \"2024-03-05T10:20:30Z\"}, \"text\": \"x\"}\n"},
      {Stamp{std::nullopt, 9, 0}, "{\"logvane\": {\"proc_id\": 9}, \"text\": \"x\"}\n"},
      {Stamp{std::nullopt, 0, 3}, "{\"logvane\": {\"proc_seq\": 3}, \"text\": \"x\"}\n"},
      {Stamp{}, "{\"text\": \"x\"}\n"},
      {Stamp{base::Time::FromUTCDate(2024, 3, 5, 10, 20, 30, 1), 0, 0},
       "{\"logvane\": {\"client_time\": \"2024-03-05T10:20:30.000000001Z\"}, \"text\": \"x\"}\n"},
  };
  // Fractional seconds print only as many digits as needed, up to nine for one nanosecond, and
  // none when zero.
  for (const auto& c : cases) EXPECT_EQ(Encode("x", c.stamp), c.want);
}

TEST(TextRecord, MetricsAreUnescapedAndLevelsAboveNineAreNotWritten) {
  EXPECT_EQ(Encode("m", Stamp{}, "N02cS0202", 0), "{\"metrics\": \"N02cS0202\",\"text\": \"m\"}\n");
  // Level 0 and levels of 10 or more are left out, so 9 is the highest level written.
  EXPECT_EQ(Encode("m", Stamp{}, "", 10), "{\"text\": \"m\"}\n");
  EXPECT_EQ(Encode("m", Stamp{}, "", 9), "{\"v\":9,\"text\": \"m\"}\n");
}

TEST(TextRecord, ControlBytesWithoutLetterAreUnicodeEscapedOthersCopied) {
  std::string line = "q\" b\\ \b\f\n\r\t \x01 \x1b[0m \x1f \x7f \xff";
  EXPECT_EQ(Encode(line, Stamp{}),
            "{\"text\": \"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001 \\u001b[0m \\u001f \x7f \xff\"}\n");
}

TEST(TextRecord, EveryControlByteGivesStrictJsonThatReadsBackToTheLine) {
  std::string line = "a";
  for (int c = 0; c < 0x20; ++c) line.push_back(static_cast<char>(c));
  line += "\"\\\x7f z";
  Stamp s{base::Time::FromUTCDate(2024, 3, 5, 10, 20, 30), 7, 12};
  std::string record = Encode(line, s, "M1", 2);
  ASSERT_EQ(record.back(), '\n');
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(std::string_view(record).substr(0, record.size() - 1), ec);
  ASSERT_FALSE(ec) << ec.message() << " in " << record;
  EXPECT_EQ(std::string_view(v.at("text").as_string()), line);
}

TEST(TextRecord, LongLineIsCutWithMarkCountingBytes) {
  std::string line(20000, 'a');
  // The normal limit keeps 16384 bytes and marks the cut with an ellipsis and the number of
  // dropped bytes: 20000 − 16384 = 3616.
  std::string want = "{\"text\": \"" + std::string(16384, 'a') + "\xE2\x80\xA6+3616\"}\n";
  EXPECT_EQ(Encode(line, Stamp{}), want);

  std::string low = "{\"text\": \"" + std::string(4096, 'a') + "\xE2\x80\xA6+15904\"}\n";
  // In low-memory mode the limit is 4096 bytes, so 15904 bytes are reported dropped.
  EXPECT_EQ(Encode(line, Stamp{}, "", 0, /*low_mem=*/true), low);

  // Exactly at the limit: no mark.
  EXPECT_EQ(Encode(std::string(16384, 'b'), Stamp{}), "{\"text\": \"" + std::string(16384, 'b') + "\"}\n");
}

}  // namespace
}  // namespace orvane::logvane
