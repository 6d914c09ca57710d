/*
 * Runs a Logger against a fake clock, a ScriptedBuffer that keeps each written record and a
 * CaptureWriter in place of stderr. Tests check exact records, echoed text, the upload URL and the
 * timers the flush task requests. The constructor itself writes a "logvane started" record, so
 * buffer counts start at one. Some tests set environment knobs that the Logger reads when it is
 * constructed.
 */
#include "logvane/logger.h"

#include <gtest/gtest.h>

#include "base/fake_clock.h"
#include "envknob/env.h"
#include "logvane/proc_id.h"
#include "logvane/test_util.h"

namespace orvane::logvane {
namespace {

using namespace std::chrono_literals;
using testing::CaptureWriter;
using testing::ScriptedBuffer;

struct LoggerFixture : ::testing::Test {
  base::FakeClock clock{base::Time::FromUTCDate(2024, 3, 5, 10, 20, 30)};
  std::shared_ptr<ScriptedBuffer> buffer = std::make_shared<ScriptedBuffer>();
  std::shared_ptr<CaptureWriter> echo = std::make_shared<CaptureWriter>();

  LoggerConfig Config() {
    LoggerConfig c;
    c.Collection = "test.log.orvane.io";
    c.PrivateID.fill(0xab);
    c.Buffer = buffer;
    c.Stderr = echo;
    c.Clock = &clock;
    c.ServerURL = "http://127.0.0.1:9";
    return c;
  }
};

TEST_F(LoggerFixture, RecordsAreStampedAndNumberedFromOneStartingWithLogvaneStarted) {
  LoggerConfig c = Config();
  c.IncludeProcSequence = true;
  c.MetricsDelta = [] { return std::string("N02cS0202"); };
  Logger l(std::move(c));
  // n counts the bytes of the line after the marker is removed, so "ab" gives 2.
  WriteResult r = l.Write("a[v1] b");
  EXPECT_EQ(r.n, 2u);
  EXPECT_FALSE(r.err);
  l.Logf("{\"k\":%d}", 5);
  std::vector<std::string> w = buffer->writes();
  ASSERT_EQ(w.size(), 3u);
  // Text records use the spaced layout and carry the metrics string. The startup record takes
  // proc_seq 1, so the first caller write is numbered 2.
  EXPECT_EQ(w[0],
            "{\"logvane\": {\"client_time\": \"2024-03-05T10:20:30Z\",\"proc_seq\": 1}, "
            "\"metrics\": \"N02cS0202\",\"text\": \"logvane started\"}\n");
  EXPECT_EQ(w[1],
            "{\"logvane\": {\"client_time\": \"2024-03-05T10:20:30Z\",\"proc_seq\": 2}, "
            "\"metrics\": \"N02cS0202\",\"v\":1,\"text\": \"ab\"}\n");
  // JSON records never carry metrics.
  EXPECT_EQ(w[2], "{\"k\":5,\"logvane\":{\"client_time\":\"2024-03-05T10:20:30Z\",\"proc_seq\":3}}\n");
}

TEST_F(LoggerFixture, EchoOnlyUpToVerbosityLevelWithNewlineAdded) {
  Logger l(Config());
  (void)l.Write("[v1] detail");
  (void)l.Write("plain");
  (void)l.Write(std::string_view("[v\0JSON]2{\"x\":1}", 16));
  // Verbosity starts at 0, so the level-1 and level-2 lines are recorded but not echoed. An echoed
  // line gets one newline appended.
  EXPECT_EQ(echo->text(), "logvane started\nplain\n");
  l.SetVerbosityLevel(2);
  (void)l.Write("[v2] deeper\n");
  // At verbosity 2 the level-2 line is echoed without its marker, and its own newline is not
  // doubled.
  EXPECT_EQ(echo->text(), "logvane started\nplain\ndeeper\n");
  std::vector<std::string> w = buffer->writes();
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[1], "{\"logvane\": {\"client_time\": \"2024-03-05T10:20:30Z\"}, \"v\":1,\"text\": \"detail\"}\n");
  EXPECT_EQ(w[3], "{\"logvane\":{\"client_time\":\"2024-03-05T10:20:30Z\"},\"v\":2,\"x\":1}\n");
}

TEST_F(LoggerFixture, EmptyWriteDoesNothingAndMarkerOnlyWriteIsEmptyText) {
  LoggerConfig c = Config();
  c.SkipClientTime = true;
  Logger l(std::move(c));
  WriteResult r = l.Write("");
  EXPECT_EQ(r.n, 0u);
  // The empty write adds nothing beyond the startup record. A write holding only a marker still
  // yields a record with empty text, with n of 0.
  EXPECT_EQ(buffer->writes().size(), 1u);
  r = l.Write("[v1] ");
  EXPECT_EQ(r.n, 0u);
  ASSERT_EQ(buffer->writes().size(), 2u);
  EXPECT_EQ(buffer->writes()[1], "{\"v\":1,\"text\": \"\"}\n");
}

TEST_F(LoggerFixture, ProcessIdIsStampedAndZeroDrawBecomesSeven) {
  // A drawn ID of 0 is replaced by 7, which is why the stamped proc_id is checked never to be 0.
  EXPECT_EQ(ProcIDFromDraw(0), 7u);
  EXPECT_EQ(ProcIDFromDraw(42), 42u);
  LoggerConfig c = Config();
  c.IncludeProcID = true;
  c.SkipClientTime = true;
  Logger l(std::move(c));
  std::string rec = buffer->writes()[0];
  ASSERT_TRUE(rec.starts_with("{\"logvane\": {\"proc_id\": ")) << rec;
  EXPECT_FALSE(rec.starts_with("{\"logvane\": {\"proc_id\": 0}")) << rec;
}

TEST_F(LoggerFixture, UploadUrlCarriesPrivateIdAndOptionalCopyId) {
  LoggerConfig c = Config();
  c.ServerURL = "";
  std::string hex_ab(64, 'a');
  for (size_t i = 1; i < 64; i += 2) hex_ab[i] = 'b';
  {
    Logger l(Config());
    EXPECT_EQ(l.url(), "http://127.0.0.1:9/c/test.log.orvane.io/" + hex_ab);
  }
  c.CopyID.fill(0x01);
  Logger l(std::move(c));
  std::string hex_01;
  for (int i = 0; i < 32; ++i) hex_01 += "01";
  // An empty ServerURL falls back to kDefaultServerURL. A set CopyID appends a copyId query with
  // its hex, after server, "/c/", collection and private ID hex.
  EXPECT_EQ(l.url(), std::string(kDefaultServerURL) + "/c/test.log.orvane.io/" + hex_ab + "?copyId=" + hex_01);
}

TEST_F(LoggerFixture, WritesDuringTheFlushDelayShareOneWakeUpTwoSecondsAfterTheFirst) {
  Logger l(Config());
  // The constructor's write armed the timer already; let the task park.
  ASSERT_TRUE(buffer->WaitForReads(1));
  clock.Advance(2s);  // wake for "logvane started"
  ASSERT_TRUE(buffer->WaitForReads(2));
  int reads = buffer->reads();

  (void)l.Write("first");
  // The timer dates from the first write. Writing again at 1s arms nothing new, no read happens at
  // 1.999s, and the last 1ms reaches the 2s mark and wakes the task once.
  clock.Advance(1s);
  (void)l.Write("second");
  clock.Advance(999ms);
  EXPECT_EQ(buffer->reads(), reads) << "woken before the delay passed";
  clock.Advance(1ms);
  ASSERT_TRUE(buffer->WaitForReads(reads + 1));
  std::vector<base::Duration> asked = clock.RequestedDurations();
  // Exactly two 2-second timers were requested: one for the startup record and one shared by both
  // writes.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), base::Duration(2s)), 2) << "one timer per wake-up";
}

TEST_F(LoggerFixture, FlushDelayKnobsOverrideTheDefault) {
  ASSERT_FALSE(envknob::Setenv("OV_DEBUG_LOGVANE_FLUSHDELAY", "500ms"));
  {
    Logger l(Config());
    EXPECT_EQ(clock.RequestedDurations().back(), base::Duration(500ms));
  }
  ASSERT_FALSE(envknob::Setenv("OV_DEBUG_LOGVANE_FLUSHDELAY", ""));
  // With the knob cleared and IN_OV_TEST set, the delay becomes zero.
  ASSERT_FALSE(envknob::Setenv("IN_OV_TEST", "true"));
  size_t timers = clock.RequestedDurations().size();
  {
    Logger l(Config());
    // Zero delay: the write wakes the task at once, no timer.
    ASSERT_TRUE(buffer->WaitForReads(2));
    EXPECT_EQ(clock.RequestedDurations().size(), timers);
  }
  ASSERT_FALSE(envknob::Unsetenv("IN_OV_TEST"));
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
TEST_F(LoggerFixture, InvalidFlushDelayKnobEndsTheProcess) {
  // A knob value that does not parse as a duration ends the process, with a message naming the
  // knob.
  EXPECT_DEATH(
      {
        (void)envknob::Setenv("OV_DEBUG_LOGVANE_FLUSHDELAY", "2 seconds");
        Logger l(Config());
      },
      "invalid OV_DEBUG_LOGVANE_FLUSHDELAY: time: ");
}
#endif

TEST_F(LoggerFixture, FlushDoesNothingAndStartFlushWakesNow) {
  Logger l(Config());
  ASSERT_TRUE(buffer->WaitForReads(1));
  // Flush returns no error and wakes nothing. StartFlush wakes the task at once, without a timer.
  EXPECT_FALSE(l.Flush());
  l.StartFlush();
  EXPECT_TRUE(buffer->WaitForReads(2));
}

}  // namespace
}  // namespace orvane::logvane
