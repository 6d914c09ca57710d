/*
 * Provides the upload HTTP clients: a real one over the upload transport, and one whose every dial
 * yields a fresh in-memory NoopConn. NoopConn runs a small HTTP/1.1 request parser: Write appends
 * bytes and advances the parser under the mutex, queueing one OK answer per finished request,
 * while Read blocks until an answer, a close or an ended context. Parser state lives in each
 * connection, so requests on different dials never mix.
 */
#include "logpolicy/transport.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/strings.h"
#include "logpolicy/upload_transport.h"

namespace orvane::logpolicy {
namespace {

// Limits of what the in-memory server accepts, so a runaway request fails
// instead of growing memory.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// Longest pending chunk-size, chunk-end or trailer line before the request is refused.
constexpr size_t kMaxLineBytes = 4096;

constexpr std::string_view kOkResponse = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// Reads HTTP/1.1 requests as they are written and queues one "200 OK" per
// complete request; bodies are counted off and dropped as they arrive.
class NoopConn final : public net::Conn {
 public:
  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    // Registered before taking the lock: an ended context runs it at once.
    auto reg = ctx.OnDone([this] {
      std::lock_guard l(mu_);
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return closed_ || !out_.empty() || ctx.Done(); });
    // A close wins over queued answers; with neither, the context's error is returned.
    if (closed_) return base::Fail(net::ClosedConnError());
    if (out_.empty()) return base::Fail(ctx.Err());
    // Copies at most buf's size; the rest stays queued for the next Read.
    size_t n = std::min(buf.size(), out_.size());
    std::memcpy(buf.data(), out_.data(), n);
    out_.erase(0, n);
    return n;
  }

  base::Error Write(const base::Context& ctx, std::string_view data) override {
    std::lock_guard lock(mu_);
    if (closed_) return net::ClosedConnError();
    if (ctx.Done()) return ctx.Err();
    in_.append(data);
    // A parse error goes back to the writer, and the parser stays in the state where it failed.
    if (base::Error err = ProcessLocked()) return err;
    cv_.notify_all();
    return {};
  }

  // Nothing to do on half-close: answers come from Write alone.
  base::Error CloseWrite() override { return {}; }

  void Close() override {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

  std::string RemoteAddr() const override { return "noop"; }

 private:
  enum class State { kHead, kBody, kChunkSize, kChunkData, kChunkEnd, kTrailer };

  // Takes one CRLF-terminated line from in_, if complete.
  bool TakeLine(std::string& line) {
    size_t end = in_.find("\r\n");
    if (end == std::string::npos) return false;
    // The returned line excludes the CRLF; both are removed from in_.
    line.assign(in_, 0, end);
    in_.erase(0, end + 2);
    return true;
  }

  base::Error ProcessLocked() {
    // Loops while the input completes another step; each case returns when it needs more bytes or
    // fails.
    for (;;) {
      switch (state_) {
        case State::kHead: {
          size_t end = in_.find("\r\n\r\n");
          if (end == std::string::npos) {
            if (in_.size() > kMaxHeadBytes) return base::Error("noop log transport: request head too large");
            return {};
          }
          // head keeps the CRLF ending the last field, so every field below finds its own CRLF.
          std::string_view head(in_.data(), end + 2);
          remaining_ = 0;
          bool chunked = false;
          // Starts past the request line; lines without a colon are skipped.
          for (size_t pos = head.find("\r\n") + 2; pos < head.size();) {
            size_t eol = head.find("\r\n", pos);
            std::string_view field = head.substr(pos, eol - pos);
            pos = eol + 2;
            size_t colon = field.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view name = base::Trim(field.substr(0, colon), base::kSpaceAndTab);
            std::string_view value = base::Trim(field.substr(colon + 1), base::kSpaceAndTab);
            if (base::EqualFoldAscii(name, "Content-Length")) {
              // Only decimal digits are accepted; a repeated field keeps its last value, and no
              // field at all means an empty body.
              remaining_ = 0;
              for (char c : value) {
                if (c < '0' || c > '9') return base::Error("noop log transport: bad Content-Length");
                remaining_ = remaining_ * 10 + static_cast<uint64_t>(c - '0');
              }
            } else if (base::EqualFoldAscii(name, "Transfer-Encoding") && base::EqualFoldAscii(value, "chunked")) {
              chunked = true;
            }
          }
          in_.erase(0, end + 4);
          state_ = chunked ? State::kChunkSize : State::kBody;
          break;
        }
        case State::kBody:
        case State::kChunkData: {
          // Drops what has arrived, up to the bytes still owed; with Content-Length 0 the answer
          // is queued at once.
          size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, in_.size()));
          in_.erase(0, n);
          remaining_ -= n;
          if (remaining_ > 0) return {};
          if (state_ == State::kChunkData) {
            state_ = State::kChunkEnd;
          } else {
            out_.append(kOkResponse);
            state_ = State::kHead;
          }
          break;
        }
        case State::kChunkEnd:
        case State::kChunkSize:
        case State::kTrailer: {
          std::string line;
          if (!TakeLine(line)) {
            if (in_.size() > kMaxLineBytes) return base::Error("noop log transport: chunk line too long");
            return {};
          }
          // kChunkEnd takes the CRLF after chunk data without checking its contents.
          if (state_ == State::kChunkEnd) {
            state_ = State::kChunkSize;
          } else if (state_ == State::kTrailer) {
            // Trailer fields are skipped up to the empty line that ends the request.
            if (line.empty()) {
              out_.append(kOkResponse);
              state_ = State::kHead;
            }
          } else {
            uint64_t size = 0;
            size_t digits = 0;
            // Hex digits are read up to the first other character, so an extension as in "1a;x"
            // gives 26; at most 15 digits keep the size below 2^60.
            for (char c : line) {
              int d = base::HexDigitValue(c);
              if (d < 0) break;
              if (++digits > 15) return base::Error("noop log transport: chunk too large");
              size = size * 16 + static_cast<uint64_t>(d);
            }
            if (digits == 0) return base::Error("noop log transport: bad chunk size");
            remaining_ = size;
            // Example "5\r\nhello\r\n0\r\n\r\n": size 5, data, chunk end, size 0, trailer, empty
            // line, then one OK answer.
            state_ = size == 0 ? State::kTrailer : State::kChunkData;
          }
          break;
        }
      }
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
  std::string in_;   // written, not yet consumed
  std::string out_;  // answers not yet read
  State state_ = State::kHead;
  uint64_t remaining_ = 0;
};

}  // namespace

std::shared_ptr<net::http::Client> NewLogHTTPClient(std::string_view host, base::Logf logf) {
  return NewLogvaneClient(host, {.logf = std::move(logf)});
}

std::shared_ptr<net::http::Client> NewNoopLogHTTPClient() {
  net::http::ClientOptions opts;
  // Network and address are ignored; each dial gets a connection with its own parser state.
  opts.dial = [](const base::Context&, std::string_view, std::string_view) -> base::Result<net::ConnPtr> {
    return net::ConnPtr(std::make_unique<NoopConn>());
  };
  opts.max_idle_conns = 2;
  return std::make_shared<net::http::Client>(std::move(opts));
}

}  // namespace orvane::logpolicy
