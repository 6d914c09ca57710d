/*
 * Tests the logger's upload path against a local log service started per test. Records pushed into
 * a scripted buffer are sent as JSON-array batches when a flush is started. A fake clock stands in
 * for time, so attempt limits and retry waits only pass when a test advances it. Tests check
 * request bodies and headers, compression, raw-line handling, batch splitting, retry and
 * Retry-After handling, URL redaction and shutdown. They read results from the service's requests
 * and records, the captured stderr echo and the buffer's writes and commits.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <thread>

#include "base/fake_clock.h"
#include "base/format.h"
#include "logvane/logger.h"
#include "logvane/test_util.h"
#include "logvane/zstd_encoder.h"
#include "net/http/client.h"
#include "servers/log_service.h"
#include "support/poll_until.h"

namespace orvane::logvane {
namespace {

using namespace std::chrono_literals;
using testing::CaptureWriter;
using testing::ScriptedBuffer;
using testservers::LogService;

// A record line of exactly n bytes (newline included).
std::string RecordOfSize(size_t n) {
  // The framing around the x's is 12 bytes: 9 before them and 3 after, counting the newline. For
  // example, n=1000 gives 988 x's. n must be at least 12, or the size_t subtraction wraps.
  return "{\"text\":\"" + std::string(n - 12, 'x') + "\"}\n";
}

// Each test gets its own log service, and builds its logger through Start so each logger uses a
// fresh scripted buffer and the fixture's fake clock and echo writer.
class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = LogService::Start();
    // An assertion failure in SetUp skips the test body, so no test runs without a service.
    ASSERT_TRUE(s.has_value()) << s.error().message();
    svc = std::move(*s);
  }

  // With feed_writes, the logger's own writes come back out of the buffer as records to upload;
  // the shutdown test depends on this for its "logvane started" record.
  std::unique_ptr<Logger> Start(bool compress = false, bool feed_writes = false, uint8_t copy_id = 0) {
    buffer = std::make_shared<ScriptedBuffer>(feed_writes);
    LoggerConfig c;
    c.Collection = "test.log.orvane.io";
    c.PrivateID.fill(0x11);
    // The copy ID bytes come from copy_id; with 0x22 the logger's URL carries a run of 64 '2'
    // characters, which the redaction test checks is never printed.
    c.CopyID.fill(copy_id);
    c.ServerURL = svc->URL();
    c.Buffer = buffer;
    c.Stderr = echo;
    c.Clock = &clock;
    c.SkipClientTime = true;
    // A zero flush delay makes StartFlush begin an upload at once rather than after a wait on the
    // fake clock.
    c.FlushDelayFn = [] { return base::Duration(0); };
    // Captures this, so the metrics string is read when the logger asks for it; a test can set it
    // before calling Start.
    c.MetricsDelta = [this] { return metrics; };
    if (compress) {
      c.ZstdEncoderFactory = [] { return std::move(*NewZstdEncoder()); };
    }
    return std::make_unique<Logger>(std::move(c));
  }

  // Waits until the upload task has asked the clock for n durations (the
  // 45-second attempt limit and the retry wait of each failed attempt).
  void AwaitRequested(size_t n) {
    // Each attempt asks the clock for its 45-second limit and each failed attempt then asks for a
    // retry wait. After k failures there are 2k requests, and index 2k-1 is the k-th retry wait.
    // Blocking until a waiter exists ensures the next Advance reaches the sleeping task.
    ASSERT_TRUE(orvane::testing::PollUntil(orvane::testing::kWaitLimit, base::Sprintf("the task to ask the clock for duration %d", n),
                                   [&] { return clock.RequestedDurations().size() >= n; }));
    if (!clock.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the upload task to sleep");
  }

  // Pushes one line and starts a flush; the tests using it send one record per batch.
  void Send(std::string line) {
    buffer->Push(std::move(line));
    logger->StartFlush();
  }

  std::unique_ptr<LogService> svc;
  base::FakeClock clock;
  std::shared_ptr<ScriptedBuffer> buffer;
  std::shared_ptr<CaptureWriter> echo = std::make_shared<CaptureWriter>();
  std::string metrics;
  std::unique_ptr<Logger> logger;
};

// Holding the buffer makes all three pushes visible to one read, so they form a single batch. The
// body is 1 + 8 + 1 + 8 + 1 = 19 bytes: brackets, two 8-byte lines with their newlines kept, and
// one comma.
TEST_F(UploadTest, BatchIsJsonArrayOfStoredLinesWithExactHeadersAndNoUserAgent) {
  logger = Start();
  buffer->Hold(true);
  buffer->Push("{\"a\":1}\n");
  buffer->Push("");  // empty lines are skipped
  buffer->Push("{\"b\":2}\n");
  buffer->Hold(false);
  logger->StartFlush();
  ASSERT_TRUE(svc->WaitForRecords(2));
  std::vector<LogService::Request> reqs = svc->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  const LogService::Request& r = reqs[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/c/test.log.orvane.io/" + std::string(64, '1'));
  EXPECT_EQ(r.body, "[{\"a\":1}\n,{\"b\":2}\n]");
  EXPECT_EQ(r.Header("Content-Length"), "19");
  EXPECT_FALSE(r.Header("User-Agent"));
  EXPECT_FALSE(r.Header("Content-Encoding"));
  EXPECT_FALSE(r.Header("Orig-Content-Length"));
  // The service's stored records drop the trailing newlines that the request body kept.
  EXPECT_EQ(svc->Records(), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
  EXPECT_EQ(logger->httpDoCalls(), 1);
}

// The logger is built with compression enabled, yet the 200- and 256-byte batches still go out raw
// and only the 10000-byte one is zstd-encoded.
TEST_F(UploadTest, CompressionOnlyWhenItPays) {
  logger = Start(/*compress=*/true);
  struct Case {
    size_t batch;
    bool compressed;
  } cases[] = {{200, false}, {256, false}, {10000, true}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The brackets add 2 bytes, so the batch is exactly cases[i].batch long.
    std::string line = RecordOfSize(cases[i].batch - 2);
    Send(line);
    ASSERT_TRUE(svc->WaitForRequests(i + 1));
    LogService::Request r = svc->Requests()[i];
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.decoded_body, "[" + line + "]");
    if (cases[i].compressed) {
      EXPECT_EQ(r.Header("Content-Encoding"), "zstd");
      EXPECT_EQ(r.Header("Orig-Content-Length"), std::to_string(cases[i].batch));
      // The compressed body must be more than 64 bytes smaller than the raw batch.
      EXPECT_LT(r.body.size(), cases[i].batch - 64);
    } else {
      EXPECT_FALSE(r.Header("Content-Encoding")) << cases[i].batch;
      EXPECT_FALSE(r.Header("Orig-Content-Length")) << cases[i].batch;
    }
  }
}

// Two non-JSON lines are echoed with a RAW-STDERR prefix, but the explanatory banner appears only
// before the first one. Each line is uploaded as a text record that keeps its newline and carries
// the current metrics.
TEST_F(UploadTest, RawLinesAreExplainedOnceEchoedAndUploadedAsTextRecords) {
  metrics = "M1";
  logger = Start();
  Send("plain crash text\n");
  ASSERT_TRUE(svc->WaitForRecords(1));
  Send("{broken json\n");
  ASSERT_TRUE(svc->WaitForRecords(2));
  EXPECT_EQ(echo->text(),
            "logvane started\n"
            "RAW-STDERR: ***\n"
            "RAW-STDERR: *** Lines prefixed with RAW-STDERR below bypassed logvane and probably come from a "
            "previous run of the program\n"
            "RAW-STDERR: ***\n"
            "RAW-STDERR:\n"
            "RAW-STDERR: plain crash text\n"
            "RAW-STDERR: {broken json\n");
  EXPECT_EQ(svc->Records(), (std::vector<std::string>{"{\"metrics\":\"M1\",\"text\":\"plain crash text\\n\"}",
                                                      "{\"metrics\":\"M1\",\"text\":\"{broken json\\n\"}"}));
}

// The error from the buffer becomes a text entry that closes the current batch. The record after
// it starts a second request, so three records arrive in two requests.
TEST_F(UploadTest, BufferReadErrorBecomesEntryAndEndsBatch) {
  logger = Start();
  buffer->Hold(true);
  buffer->Push("{\"a\":1}\n");
  buffer->PushError(base::Error("disk gone"));
  buffer->Push("{\"b\":2}\n");
  buffer->Hold(false);
  logger->StartFlush();
  ASSERT_TRUE(svc->WaitForRecords(3));
  std::vector<LogService::Request> reqs = svc->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].body, "[{\"a\":1}\n,{\"text\": \"reading ringbuffer: disk gone\"}\n]");
  EXPECT_EQ(reqs[1].body, "[{\"b\":2}\n]");
}

TEST_F(UploadTest, BatchClosesOnceItReaches256KiB) {
  logger = Start();
  std::string line = RecordOfSize(1000);
  buffer->Hold(true);
  for (int i = 0; i < 300; ++i) buffer->Push(line);
  buffer->Hold(false);
  logger->StartFlush();
  ASSERT_TRUE(svc->WaitForRecords(300));
  std::vector<LogService::Request> reqs = svc->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  // 262 records: 1 + 262*1000 + 261 commas >= 262144, one record fewer is not.
  EXPECT_EQ(reqs[0].body.size(), 1 + 262 * 1000 + 261 + 1);
  // The remaining 300 - 262 = 38 records form the second request.
  EXPECT_EQ(reqs[1].body.size(), 1 + 38 * 1000 + 37 + 1);
}

// The failed body is "[" plus 8 bytes plus "]", which gives the reported 10 bytes, and the reply
// body is trimmed in the message. The 120-second wait is reported as 2m0s on recovery.
TEST_F(UploadTest, TooManyRequestsWaitsForRetryAfterThenReportsRecovery) {
  logger = Start();
  svc->Script({{.status = 429, .retry_after = "120", .body = "  slow down \n"}});
  Send("{\"a\":1}\n");
  ASSERT_TRUE(echo->WaitFor("logvane: upload: "));
  AwaitRequested(2);
  // Index 0 is the first attempt's 45-second limit, so index 1 is the wait taken from Retry-After.
  EXPECT_EQ(clock.RequestedDurations()[1], base::Duration(120s));
  clock.Advance(120s);
  ASSERT_TRUE(svc->WaitForRecords(1));
  ASSERT_TRUE(echo->WaitFor("succeeded"));
  EXPECT_EQ(echo->text(),
            "logvane started\n"
            "logvane: upload: log upload of 10 bytes not-compressed failed 429: slow down\n"
            "logvane: upload succeeded after 1 failures and 2m0s\n");
}

// Three identical 500 replies print their error line only once. The recovery line reports the
// final random wait alone in seconds, not the sum of all three waits.
TEST_F(UploadTest, ServerErrorsRetryAfterRandomWaitAndRepeatedErrorIsWrittenOnce) {
  logger = Start();
  svc->Script({{.status = 500, .body = "boom"}, {.status = 500, .body = "boom"}, {.status = 500, .body = "boom"}});
  Send("{\"a\":1}\n");
  base::Duration last{0};
  for (size_t k = 1; k <= 3; ++k) {
    AwaitRequested(2 * k);
    last = clock.RequestedDurations()[2 * k - 1];
    EXPECT_GE(last, base::Duration(30s));
    EXPECT_LE(last, base::Duration(59s));
    clock.Advance(last);
  }
  ASSERT_TRUE(svc->WaitForRecords(1));
  ASSERT_TRUE(echo->WaitFor("succeeded"));
  EXPECT_EQ(echo->text(), "logvane started\n"
                          "logvane: upload: log upload of 10 bytes not-compressed failed 500: boom\n"
                          "logvane: upload succeeded after 3 failures and " +
                              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(last).count()) +
                              "s\n");
  // The count is three failed calls plus the one that succeeded.
  EXPECT_EQ(logger->httpDoCalls(), 4);
}

// A stalled reply is ended by the fake clock's 45-second limit, and the failure line has no status
// code.
TEST_F(UploadTest, AttemptEndsAfter45Seconds) {
  logger = Start();
  svc->Script({{.stall = true}});
  Send("{\"a\":1}\n");
  ASSERT_TRUE(svc->WaitForRequests(1));
  if (!clock.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the upload task to sleep");
  EXPECT_EQ(clock.RequestedDurations().at(0), base::Duration(45s));
  clock.Advance(45s);
  ASSERT_TRUE(echo->WaitFor("logvane: upload:"));
  EXPECT_TRUE(echo->text().starts_with("logvane started\nlogvane: upload: log upload of 10 bytes not-compressed failed: "))
      << echo->text();
  // Lets the service finish the stalled request before the fixture tears down.
  svc->ReleaseStalls();
}

// The second reply stalls, so the second attempt fails on its deadline and names the request URL.
// Both failure lines must show the redacted form of the URL and of the reply body.
TEST_F(UploadTest, FailedAttemptNamesTheUrlWithoutPrivateOrCopyID) {
  logger = Start(false, false, /*copy_id=*/0x22);
  ASSERT_NE(logger->url().find(std::string(64, '2')), std::string::npos);
  svc->Script({{.status = 500, .body = "bad id " + std::string(64, '1')}, {.stall = true}});
  Send("{\"a\":1}\n");
  AwaitRequested(2);
  // Advances by whatever random retry wait was requested.
  clock.Advance(clock.RequestedDurations()[1]);
  ASSERT_TRUE(svc->WaitForRequests(2));
  // The third requested duration is the second attempt's 45-second limit.
  AwaitRequested(3);
  clock.Advance(45s);
  ASSERT_TRUE(echo->WaitFor("failed:"));
  EXPECT_EQ(logger->redactedUrl(), svc->URL() + "/c/test.log.orvane.io/\xE2\x80\xA6");
  EXPECT_EQ(echo->text(), "logvane started\n"
                          "logvane: upload: log upload of 10 bytes not-compressed failed 500: bad id \xE2\x80\xA6\n"
                          "logvane: upload: log upload of 10 bytes not-compressed failed: Post \"" +
                              svc->URL() + "/c/test.log.orvane.io/\xE2\x80\xA6\": context deadline exceeded\n");
  svc->ReleaseStalls();
}

TEST_F(UploadTest, RetryAfterIsClampedToOneDay) {
  struct Case {
    std::string header;
    base::Duration want;  // 0: the random 30 to 59 seconds
  } cases[] = {
      {"86399", 86399s},
      {"86400", 24h},
      {"86401", 24h},
      {"9223372036", 24h},  // the last second a nanosecond count holds
      {"9223372037", 24h},  // the first it does not
      {"99999999999999999999", 24h},  // beyond 64 bits
      {"-5", 0s},
      {"12s", 0s},
  };
  logger = Start();
  std::vector<LogService::Reply> replies;
  // Each case's 429 reply answers one attempt in order; the attempt after the last scripted reply
  // is the one whose record is awaited below.
  for (const auto& c : cases) replies.push_back({.status = 429, .retry_after = c.header, .body = "later"});
  svc->Script(replies);
  Send("{\"a\":1}\n");
  for (size_t k = 1; k <= std::size(cases); ++k) {
    const Case& c = cases[k - 1];
    AwaitRequested(2 * k);
    base::Duration got = clock.RequestedDurations()[2 * k - 1];
    if (c.want == 0s) {
      EXPECT_GE(got, base::Duration(30s)) << c.header;
      EXPECT_LE(got, base::Duration(59s)) << c.header;
    } else {
      EXPECT_EQ(got, c.want) << c.header;
    }
    clock.Advance(got);
  }
  ASSERT_TRUE(svc->WaitForRecords(1));
}

// A cancelled context ends the stalled attempt. A second Shutdown and Close must also convert to
// false and must not block.
TEST_F(UploadTest, ShutdownWithExpiredContextCancelsAttemptInFlightAndSecondReturnsAtOnce) {
  logger = Start();
  svc->Script({{.stall = true}});
  Send("{\"a\":1}\n");
  ASSERT_TRUE(svc->WaitForRequests(1));
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  cancel();
  EXPECT_FALSE(logger->Shutdown(ctx));
  EXPECT_FALSE(logger->Shutdown(base::Context::Background()));
  EXPECT_FALSE(logger->Close());
  svc->ReleaseStalls();
  EXPECT_EQ(logger->httpDoCalls(), 1) << "the batch in hand is dropped, not retried";
  // No commit happened, so the record that was never delivered is still in the buffer.
  EXPECT_EQ(buffer->commits(), 0) << "an undelivered batch must stay in a durable buffer";
  std::vector<std::string> w = buffer->writes();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), "{\"text\": \"logger closing down\\n\"}\n");
  // The closing-down line is the last write and is written exactly once, though Shutdown and Close
  // were both called.
  EXPECT_EQ(std::count(w.begin(), w.end(), w.back()), 1);
}

// The only record here is the logger's own startup line, fed back by feed_writes.
TEST_F(UploadTest, ShutdownSendsBatchInHandThenLeavesLaterRecordsInBuffer) {
  logger = Start(false, /*feed_writes=*/true);
  svc->Script({{.stall = true}});
  logger->StartFlush();
  ASSERT_TRUE(svc->WaitForRequests(1));
  // The two awaited writes are the startup line and the closing-down line, so the stall is
  // answered only after Shutdown has written its line.
  std::thread releaser([this] {
    // Shutdown must begin before the stalled attempt is answered.
    buffer->WaitForWrites(2);
    svc->ReleaseStalls();
  });
  EXPECT_FALSE(logger->Shutdown(base::Context::Background()));
  releaser.join();
  // Only the startup record reaches the service; the closing-down line written during shutdown
  // stays in the buffer.
  EXPECT_EQ(svc->Records(), (std::vector<std::string>{"{\"text\":\"logvane started\"}"}));
  EXPECT_EQ(buffer->writes().back(), "{\"text\": \"logger closing down\\n\"}\n");
  EXPECT_EQ(buffer->commits(), 1) << "the delivered batch is committed";
}

}  // namespace
}  // namespace orvane::logvane
