// Logger: where every log line of the process ends up. Each write becomes one
// JSON record (text or JSON form) stamped with the client time, process ID
// and sequence number; records wait in a Buffer (the two-file buffer, or an
// in-memory queue) and an upload task sends them in batches.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/format.h"
#include "base/guarded.h"
#include "base/time.h"
#include "logvane/io.h"
#include "logvane/on_demand_task.h"

namespace orvane::net::http {
class Client;
}

namespace orvane::logvane {

class BatchCollector;

// The 32 bytes of a private log ID.
using PrivateIDBytes = std::array<uint8_t, 32>;

// The host of the vendor's log service and the upload URL used when
// LoggerConfig::ServerURL is empty.
inline constexpr std::string_view kDefaultLogHost = "log.orvane.io";
inline constexpr std::string_view kDefaultServerURL = "https://log.orvane.io";

inline constexpr base::Duration kDefaultFlushDelay = std::chrono::seconds(2);

struct LoggerConfig {
  std::string Collection;
  PrivateIDBytes PrivateID{};
  // All zeros: no copy.
  PrivateIDBytes CopyID{};
  // Empty: kDefaultServerURL.
  std::string ServerURL;
  // Null: a client with the default options.
  std::shared_ptr<net::http::Client> HTTPClient;
  bool SkipClientTime = false;
  bool LowMem = false;
  // Null: Clock->Now().
  std::function<base::Time()> TimeNow;
  // Null: the process's standard-error stream.
  std::shared_ptr<Writer> Stderr;
  int StderrLevel = 0;
  // Null: a new in-memory queue.
  std::shared_ptr<logvane::Buffer> Buffer;
  // Called once at construction; null: no compression.
  std::function<std::unique_ptr<Encoder>()> ZstdEncoderFactory;
  std::function<std::string()> MetricsDelta;
  // Null: 2 seconds (see NewLogger for the knobs).
  std::function<base::Duration()> FlushDelayFn;
  bool IncludeProcID = false;
  bool IncludeProcSequence = false;
  // Timers, retry waits and attempt limits run on this clock. Null: the
  // real clock.
  base::Clock* Clock = nullptr;
};

class Logger {
 public:
  // Builds the uploader and starts its upload task (see NewLogger).
  Logger(LoggerConfig config, base::Logf logf = {});
  // Stops the upload task if Shutdown has not (cancelling any upload in
  // flight; records not yet taken from the buffer stay there).
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // One log entry: verbosity marker removed, echoed when its level is at
  // most the echo level, encoded and queued. Returns the length of the line
  // after marker removal and the buffer's error. Any thread.
  WriteResult Write(std::string_view bytes);

  // Formats with Go verbs and writes the result.
  template <typename... Args>
  void Logf(std::string_view format, const Args&... args) {
    (void)Write(base::Sprintf(format, args...));
  }
  // A log function that writes each line here.
  base::Logf AsLogf();

  void SetVerbosityLevel(int level) { stderrLevel_.store(level, std::memory_order_relaxed); }
  const PrivateIDBytes& PrivateID() const { return privateID_; }
  // Wakes the upload task now.
  void StartFlush() { tryDrainWake(); }
  // Does nothing; kept for callers that expect a flush.
  [[nodiscard]] base::Error Flush() { return {}; }

  // Begins shutdown: the batch in hand is still sent while ctx is alive,
  // then the upload task ends. When ctx expires first, the upload in flight
  // is cancelled and its batch dropped (a durable buffer keeps it for the
  // next run). Writes "logger closing down" (which stays in the buffer).
  // Returns once the upload task has ended and its thread is joined; a
  // second call returns at once. Returns the compressor's close error. Any
  // thread but the upload task's.
  [[nodiscard]] base::Error Shutdown(const base::Context& ctx);
  // Shutdown with a context that never expires.
  [[nodiscard]] base::Error Close() { return Shutdown(base::Context::Background()); }

  // The complete upload URL. It holds the private ID: never show or log it;
  // errors name redactedUrl() instead.
  const std::string& url() const { return url_; }
  // The upload URL with the private ID and the copy ID left out.
  const std::string& redactedUrl() const { return redactedUrl_; }
  // Upload requests started so far.
  int32_t httpDoCalls() const { return wake_->httpDoCalls.load(); }

 private:
  // State shared with the flush timer, which may fire on another thread
  // (and after the logger is gone: the task has ended by then).
  struct WakeState {
    explicit WakeState(std::function<void()> body) : task(std::move(body)) {}
    std::atomic<bool> flushPending{false};
    std::atomic<int32_t> httpDoCalls{0};
    bool debugWakes = false;
    // The upload task. A wake-up while one is waiting is dropped.
    OnDemandTask task;
    void TryDrainWake();
  };
  // What writers share: records are numbered, encoded and queued in order.
  struct writeState {
    uint64_t procSequence = 0;  // last sequence number used
    std::unique_ptr<base::Timer> flushTimer;
    std::string encodeBuf;  // reused record buffer
  };
  struct UploadResult {
    base::Duration retryAfter{0};
    base::Error err;
  };

  void encodeLocked(const base::Locked<writeState>& w, std::string_view line, int level);
  WriteResult sendLocked(const base::Locked<writeState>& w, std::string_view record);
  void tryDrainWake() { wake_->TryDrainWake(); }
  // The task's body, from the start or from a wake-up after it parked;
  // returns when it parks or ends.
  void uploading();
  // Fills scratch with "[" records "]"; false when it holds no record. Sets
  // `parked` when it found nothing to read and no wake-up waiting.
  bool drainPending(std::string& scratch, bool& parked);
  // Ends the task: none starts after this; waits for a running one.
  void endTask();
  UploadResult upload(const base::Context& ctx, std::string_view body, int64_t origLen);
  void echo(std::string_view text);
  // `text` with the upload URL written as redactedUrl_ and any other
  // occurrence of the private or copy ID in hex replaced by "…".
  std::string redact(std::string_view text) const;
  base::Duration RandomRetryDelay();

  base::Clock& clock_;
  std::shared_ptr<Writer> stderr_;
  std::atomic<int64_t> stderrLevel_;
  std::shared_ptr<net::http::Client> httpc_;
  std::string url_;
  std::string redactedUrl_;
  std::vector<std::string> secretHex_;  // private ID, and the copy ID when set
  bool lowMem_;
  bool skipClientTime_;
  std::shared_ptr<Buffer> buffer_;
  std::function<base::Duration()> flushDelayFn_;
  std::function<base::Time()> timeNow_;
  std::unique_ptr<Encoder> zstdEncoder_;
  base::Context uploadCtx_;
  base::CancelFunc uploadCancel_;
  std::function<std::string()> metricsDelta_;
  PrivateIDBytes privateID_;
  uint32_t procID_ = 0;
  bool includeProcSequence_;
  std::shared_ptr<WakeState> wake_;
  std::unique_ptr<BatchCollector> batch_;  // upload task only
  // The batch and its compressed form, reused from batch to batch (upload
  // task only).
  std::string scratch_;
  std::string compressed_;

  base::Guarded<writeState> write_;

  // Ends when shutdown begins; ended under shutdownWatchers_'s lock, so once.
  std::pair<base::Context, base::CancelFunc> shutdownStart_;
  // One per Shutdown call: cancels the upload when that call's context
  // expires before the task has ended.
  base::Guarded<std::vector<base::OnDoneRegistration>> shutdownWatchers_;
};

// The upload URL: server URL, "/c/", collection, "/", the private ID in hex,
// and "?copyId=" with the copy ID when it is not all zeros.
std::string UploadURL(std::string_view server_url, std::string_view collection,
                      const PrivateIDBytes& private_id, const PrivateIDBytes& copy_id);

// The upload URL as errors and log lines may show it: server URL, "/c/",
// collection, "/…" (the private ID and the copy ID left out).
std::string RedactedUploadURL(std::string_view server_url, std::string_view collection);

}  // namespace orvane::logvane
