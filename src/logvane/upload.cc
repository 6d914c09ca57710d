// The upload task: collects batches from the buffer, compresses them when it
// pays, posts them and retries until accepted or cancelled; and shutdown.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "base/duration.h"
#include "base/strings.h"
#include "logvane/batch.h"
#include "logvane/logger.h"
#include "logvane/stderr_writer.h"
#include "logvane/text_record.h"
#include "net/http/body.h"
#include "net/http/client.h"
#include "net/url/url.h"

namespace orvane::logvane {
namespace {

constexpr size_t kInitialBatchCapacity = 4096;
constexpr size_t kMinCompressSize = 256;
constexpr size_t kMinCompressSaving = 64;
constexpr auto kAttemptLimit = std::chrono::seconds(45);
constexpr size_t kMaxErrorBody = 1024;

// The longest wait a "Retry-After" may ask for. Larger values (up to the
// ~9.2e9 seconds where a nanosecond count overflows, and beyond) mean "not
// soon"; a day keeps uploads alive without hammering the service.
constexpr auto kMaxRetryAfter = std::chrono::hours(24);

// A "Retry-After" in decimal seconds, clamped to kMaxRetryAfter; 0 when it is
// absent or not a number.
base::Duration ParseRetryAfter(std::string_view v) {
  if (v.empty()) return base::Duration(0);
  for (char c : v) {
    if (c < '0' || c > '9') return base::Duration(0);
  }
  constexpr int64_t kMaxSeconds = std::chrono::duration_cast<std::chrono::seconds>(kMaxRetryAfter).count();
  int64_t secs = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), secs);
  if (ec == std::errc::result_out_of_range || secs > kMaxSeconds) return kMaxRetryAfter;
  return std::chrono::seconds(secs);
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// Rounds to whole seconds, halves away from zero.
base::Duration RoundToSecond(base::Duration d) {
  using namespace std::chrono;
  auto s = duration_cast<seconds>(d);
  if (d - s >= milliseconds(500)) s += seconds(1);
  return s;
}

}  // namespace

std::string Logger::redact(std::string_view text) const {
  std::string out(text);
  ReplaceAll(out, url_, redactedUrl_);
  for (const std::string& hex : secretHex_) ReplaceAll(out, hex, "\xE2\x80\xA6");
  return out;
}

void Logger::echo(std::string_view text) {
  if (stderr_) stderr_->Write(text);
}

base::Duration Logger::RandomRetryDelay() {
  thread_local std::mt19937 rng{std::random_device{}()};
  return std::chrono::seconds(std::uniform_int_distribution<int>(30, 59)(rng));
}

bool Logger::drainPending(std::string& scratch, bool& parked) {
  // A waiting wake-up goes on reading; without one the task parks and the
  // next wake-up goes on in a new thread. The start of shutdown lets no new
  // one start.
  return batch_->Collect(scratch, [&] {
    if (wake_->task.TakeWakeOrPark()) return true;
    parked = true;
    return false;
  });
}

void Logger::endTask() {
  std::thread last = wake_->task.End();
  if (last.joinable()) last.join();
}

void Logger::uploading() {
  const base::Context& ctx = uploadCtx_;
  std::string& scratch = scratch_;
  std::string& compressed = compressed_;
  if (scratch.capacity() < kInitialBatchCapacity) scratch.reserve(kInitialBatchCapacity);
  while (true) {
    bool parked = false;
    bool have = drainPending(scratch, parked);
    if (parked) return;  // nothing to send until the next wake-up
    std::string_view body = scratch;
    int64_t origLen = -1;
    if (have && zstdEncoder_ && body.size() > kMinCompressSize) {
      compressed.clear();
      zstdEncoder_->EncodeAll(body, compressed);
      if (compressed.size() + kMinCompressSaving < body.size()) {
        origLen = static_cast<int64_t>(body.size());
        body = compressed;
      }
    }

    int failures = 0;
    std::chrono::steady_clock::time_point lastFailure;
    std::string lastError;
    while (have && !ctx.Done()) {
      UploadResult r = upload(ctx, body, origLen);
      if (!r.err) {
        if (failures > 0) {
          echo(base::Sprintf("logvane: upload succeeded after %d failures and %s\n", failures,
                             base::FormatDuration(RoundToSecond(clock_.Since(lastFailure)))));
        }
        // Only now may the buffer forget the batch: a crash before this point
        // sends it again in the next run.
        if (base::Error err = buffer_->Commit()) echo(base::Sprintf("logvane: buffer: %v\n", err));
        break;
      }
      lastFailure = clock_.SteadyNow();
      if (r.err.message() != lastError) {
        echo(base::Sprintf("logvane: upload: %v\n", r.err));
        lastError = r.err.message();
      }
      base::Duration wait = r.retryAfter > base::Duration(0) ? r.retryAfter : RandomRetryDelay();
      (void)clock_.Sleep(ctx, wait);
      ++failures;
    }

    // The task has ended (shutdownDone); shutdown has ended the OnDemandTask
    // too, so no wake-up starts it again.
    if (shutdownStart_.first.Done()) return;
  }
}

Logger::UploadResult Logger::upload(const base::Context& ctx, std::string_view body, int64_t origLen) {
  auto [actx, cancel] = base::Context::WithTimeout(ctx, kAttemptLimit, clock_);
  struct CancelOnExit {
    base::CancelFunc f;
    ~CancelOnExit() { f(); }
  } cancel_on_exit{cancel};

  if (base::Result<net::url::Url> u = net::url::Parse(url_); !u) {
    std::string msg = "logvane: cannot build http request: " + redact(u.error().message()) + "\n";
    WriteToStderrHandle(msg);
    std::_Exit(1);
  }
  net::http::Request req("POST", url_);
  req.SetBody(std::string(body));
  if (origLen != -1) {
    req.header.Set("Content-Encoding", "zstd");
    req.header.Set("Orig-Content-Length", std::to_string(origLen));
  }
  req.header.Set("User-Agent", "");

  const std::string_view kind = origLen != -1 ? "compressed" : "not-compressed";
  wake_->httpDoCalls.fetch_add(1);
  base::Result<net::http::Response> resp = httpc_->Do(actx, std::move(req));
  if (!resp) {
    // The transport's error names the URL, which holds the private ID.
    return {base::Duration(0), base::Errorf("log upload of %d bytes %s failed: %s", body.size(), kind,
                                            redact(resp.error().message()))};
  }
  if (resp->status_code == 200) {
    resp->body->Close();
    return {};
  }
  base::Duration retry = ParseRetryAfter(resp->header.Get("Retry-After"));
  base::Result<std::string> text = net::http::ReadAtMost(actx, *resp->body, kMaxErrorBody);
  std::string_view shown = text ? base::TrimSpace(*text) : std::string_view();
  base::Error err = base::Errorf("log upload of %d bytes %s failed %d: %s", body.size(), kind,
                                 resp->status_code, redact(shown));
  resp->body->Close();
  return {retry, err};
}

base::Error Logger::Shutdown(const base::Context& ctx) {
  std::thread last;
  {
    auto watchers = shutdownWatchers_.Lock();
    // The watcher: when ctx expires before the task ends, cancel the upload
    // in flight; the task then ends without sending its batch.
    base::CancelFunc cancel = uploadCancel_;
    watchers->push_back(ctx.OnDone([cancel] { cancel(); }));
    if (shutdownStart_.first.Done()) return {};
    shutdownStart_.second();
    // The line below stays in the buffer: a parked task is not woken for
    // it, a running one ends after its batch.
    last = wake_->task.End();
  }
  (void)Write("logger closing down\n");
  // Only the call that began shutdown gets here: waiting for the task's end
  // is joining its thread, so that none is left running at exit.
  if (last.joinable()) last.join();
  if (zstdEncoder_) return zstdEncoder_->Close();
  return {};
}

}  // namespace orvane::logvane
