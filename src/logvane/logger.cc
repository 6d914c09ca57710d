/*
 * Turns each log write into a stamped record and queues it for upload. Write strips the verbosity
 * marker and echoes the line to stderr when its level is low enough. Then, under the write_ lock,
 * encodeLocked builds the record and sendLocked hands it to the buffer. sendLocked either wakes
 * the upload task at once or arms one shared flush timer.
 */
#include "logvane/logger.h"

#include <cstdio>
#include <cstdlib>

#include "base/duration.h"
#include "base/hex.h"
#include "logvane/batch.h"
#include "logvane/json_record.h"
#include "logvane/knobs.h"
#include "logvane/level.h"
#include "logvane/mem_buffer.h"
#include "logvane/proc_id.h"
#include "logvane/stderr_writer.h"
#include "logvane/text_record.h"
#include "net/http/client.h"

namespace orvane::logvane {
namespace {

// std::_Exit skips destructors and atexit handlers, so the message goes straight to the handle
// before the process ends.
[[noreturn]] void Fatal(const std::string& msg) {
  WriteToStderrHandle(msg + "\n");
  std::fflush(stderr);
  std::_Exit(1);
}

bool AllZero(const PrivateIDBytes& id) {
  for (uint8_t b : id) {
    if (b != 0) return false;
  }
  return true;
}

}  // namespace

std::string UploadURL(std::string_view server_url, std::string_view collection,
                      const PrivateIDBytes& private_id, const PrivateIDBytes& copy_id) {
  std::string url;
  // The 160 extra bytes cover the separators, "?copyId=" and two 32-byte IDs at two hex digits per
  // byte, which is 128 characters.
  url.reserve(server_url.size() + collection.size() + 160);
  url.append(server_url);
  url.append("/c/");
  url.append(collection);
  url.append("/");
  url.append(base::HexEncode(std::span<const uint8_t>(private_id)));
  if (!AllZero(copy_id)) {
    url.append("?copyId=");
    url.append(base::HexEncode(std::span<const uint8_t>(copy_id)));
  }
  return url;
}

std::string RedactedUploadURL(std::string_view server_url, std::string_view collection) {
  std::string url(server_url);
  url.append("/c/");
  url.append(collection);
  url.append("/\xE2\x80\xA6");
  return url;
}

void Logger::WakeState::TryDrainWake() {
  // Cleared before the wake, so a write that arrives while the task runs can arm the timer again.
  flushPending.store(false);
  if (debugWakes) {
    WriteToStderrHandle("logvane: try drain wake, numHTTP: " + std::to_string(httpDoCalls.load()) + "\n");
  }
  task.Wake();
}

Logger::Logger(LoggerConfig config, base::Logf /*logf*/)
    : clock_(config.Clock != nullptr ? *config.Clock : base::RealClock()),
      stderr_(config.Stderr ? std::move(config.Stderr) : StderrWriter()),
      stderrLevel_(config.StderrLevel),
      httpc_(config.HTTPClient ? std::move(config.HTTPClient) : std::make_shared<net::http::Client>()),
      lowMem_(config.LowMem),
      skipClientTime_(config.SkipClientTime),
      buffer_(config.Buffer ? std::move(config.Buffer) : std::make_shared<MemBuffer>(config.LowMem)),
      uploadCtx_(base::Context::Background()),
      metricsDelta_(std::move(config.MetricsDelta)),
      privateID_(config.PrivateID),
      includeProcSequence_(config.IncludeProcSequence),
      wake_(std::make_shared<WakeState>([this] { uploading(); })),
      shutdownStart_(base::Context::WithCancel(base::Context::Background())) {
  if (config.TimeNow) {
    timeNow_ = std::move(config.TimeNow);
  } else {
    // The lambda points at the clock_ member, so timeNow_ is valid only while this logger lives.
    base::Clock* clock = &clock_;
    timeNow_ = [clock] { return clock->Now(); };
  }
  if (config.IncludeProcID) procID_ = RandomProcID();

  // Precedence: a non-empty flush-delay knob comes first, and an unparsable one ends the process.
  // Next, tests with no configured function get zero delay. Otherwise the config's function is
  // used; if it is null, sendLocked falls back to kDefaultFlushDelay.
  if (std::string knob = FlushDelayKnob(); !knob.empty()) {
    base::Result<base::Duration> d = base::ParseDuration(knob);
    if (!d) Fatal(base::Sprintf("invalid OV_DEBUG_LOGVANE_FLUSHDELAY: %v", d.error()));
    flushDelayFn_ = [v = *d] { return v; };
  } else if (!config.FlushDelayFn && InTestKnob()) {
    flushDelayFn_ = [] { return base::Duration(0); };
  } else {
    flushDelayFn_ = std::move(config.FlushDelayFn);
  }
  wake_->debugWakes = DebugWakesKnob();

  std::string_view server = config.ServerURL.empty() ? kDefaultServerURL : std::string_view(config.ServerURL);
  url_ = UploadURL(server, config.Collection, config.PrivateID, config.CopyID);
  redactedUrl_ = RedactedUploadURL(server, config.Collection);
  secretHex_.push_back(base::HexEncode(std::span<const uint8_t>(config.PrivateID)));
  if (!AllZero(config.CopyID)) secretHex_.push_back(base::HexEncode(std::span<const uint8_t>(config.CopyID)));

  if (config.ZstdEncoderFactory) zstdEncoder_ = config.ZstdEncoderFactory();
  // batch_ and uploadCtx_ must be set before the wake below, because the task it starts reads
  // both.
  batch_ = std::make_unique<BatchCollector>(*buffer_, stderr_, metricsDelta_, lowMem_);

  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  uploadCtx_ = ctx;
  uploadCancel_ = cancel;
  // At once, not at the first wake-up: records left from an earlier run go
  // first.
  wake_->task.Wake();

  (void)Write("logvane started");
}

Logger::~Logger() {
  // Order matters here. Ending shutdownStart_ makes a running task return after its batch.
  // Cancelling the upload context ends any upload or retry sleep, so endTask's join does not wait
  // out a retry. Once the task has ended, a timer wake starts nothing.
  shutdownStart_.second();
  uploadCancel_();
  endTask();
  auto w = write_.Lock();
  if (w->flushTimer) w->flushTimer->Stop();
}

base::Logf Logger::AsLogf() {
  // The function captures this and must not be called after the logger is destroyed.
  return [this](const base::LogLine& line) { (void)Write(line.text); };
}

WriteResult Logger::Write(std::string_view bytes) {
  if (bytes.empty()) return {};
  LeveledLine ll = ParseAndRemoveLogLevel(bytes);
  if (stderr_ && !stderr_->IsDiscard() && ll.level <= stderrLevel_.load(std::memory_order_relaxed)) {
    if (ll.line.ends_with('\n')) {
      stderr_->Write(ll.line);
    } else {
      std::string with_nl;
      with_nl.reserve(ll.line.size() + 1);
      with_nl.append(ll.line);
      with_nl.push_back('\n');
      stderr_->Write(with_nl);
    }
  }
  auto w = write_.Lock();
  encodeLocked(w, ll.line, ll.level);
  WriteResult r = sendLocked(w, w->encodeBuf);
  // The count is the length after marker removal, so writing "[v1] hi" reports 2.
  return {ll.line.size(), r.err};
}

void Logger::encodeLocked(const base::Locked<writeState>& w, std::string_view line, int level) {
  // The counter is bumped under the write_ lock, so sequence numbers follow buffer order. The
  // first record gets 1, since 0 means not stamped.
  if (includeProcSequence_) ++w->procSequence;
  Stamp stamp;
  if (!skipClientTime_) stamp.client_time = timeNow_();
  stamp.proc_id = procID_;
  stamp.proc_seq = includeProcSequence_ ? w->procSequence : 0;
  w->encodeBuf.clear();
  if (line.starts_with('{')) {
    AppendJsonRecord(w->encodeBuf, line, stamp, level, lowMem_);
  } else {
    // An empty line (a write that held only a marker) is an empty text.
    std::string metrics = metricsDelta_ ? metricsDelta_() : std::string();
    AppendTextRecord(w->encodeBuf, line, stamp, metrics, level, lowMem_);
  }
}

WriteResult Logger::sendLocked(const base::Locked<writeState>& w, std::string_view record) {
  WriteResult r = buffer_->Write(record);
  base::Duration delay = flushDelayFn_ ? flushDelayFn_() : kDefaultFlushDelay;
  // A delay of zero or less wakes the task for every record.
  if (delay <= base::Duration(0)) {
    tryDrainWake();
  } else if (bool expected = false; wake_->flushPending.compare_exchange_strong(expected, true)) {
    if (!w->flushTimer) {
      std::weak_ptr<WakeState> weak = wake_;
      w->flushTimer = clock_.AfterFunc(delay, [weak] {
        if (auto wake = weak.lock()) wake->TryDrainWake();
      });
    } else {
      w->flushTimer->Reset(delay);
    }
  }
  return r;
}

}  // namespace orvane::logvane
