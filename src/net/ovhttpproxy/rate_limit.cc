/*
 * Wraps a log function so that each distinct format string has its own token bucket. Write passes
 * exempt formats straight through and otherwise asks Judge for a verdict. Under one mutex, Judge
 * finds or creates the bucket, refills it from elapsed time, and answers allow, warn (last token
 * taken) or block. Buckets live in a map keyed by format, with an LRU list capping their number at
 * max_formats.
 */
#include "net/ovhttpproxy/rate_limit.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "envknob/envknob.h"

namespace orvane::ovhttpproxy {
namespace {

// Formats of lines that are part of diagnostics others rely on seeing whole.
constexpr std::string_view kNeverLimited[] = {
    "magicsock: disco: ", "magicsock: ParseEndpoint:", "SetPrefs: %v", "peer keys: %s", "v%v peers: %v", "diag: ",
};

bool NeverLimited(std::string_view format) {
  for (auto s : kNeverLimited) {
    if (format.find(s) != std::string_view::npos) return true;
  }
  return false;
}

// A token bucket with hysteresis: once empty it stays blocked until full.
struct Bucket {
  int tokens;
  std::chrono::steady_clock::time_point refilled;  // time the last whole token was added
  bool blocked = false;
  int dropped = 0;
  // Points at this format's node in order_, so a hit moves it to the front in constant time.
  std::list<std::string>::iterator lru;
};

enum class Verdict { kAllow, kWarn, kBlock };

class Limiter {
 public:
  Limiter(base::Logf logf, base::Duration interval, int burst, int max_formats, base::Clock& clock)
      : logf_(std::move(logf)), interval_(interval), burst_(burst), max_formats_(max_formats), clock_(clock) {}

  void Write(const base::LogLine& line) {
    if (NeverLimited(line.format)) {
      logf_(line);
      return;
    }
    int dropped = 0;
    Verdict v = Judge(line.format, &dropped);
    if (v == Verdict::kBlock) return;
    // Output happens after Judge returns, outside the lock. The dropped notice precedes the line
    // that ends a blocked period.
    if (dropped > 0) base::Log(logf_, "[RATELIMIT] format(%q) (%d dropped)", line.format, dropped);
    logf_(line);
    if (v == Verdict::kWarn) base::Log(logf_, "[RATELIMIT] format(%q)", line.format);
  }

 private:
  Verdict Judge(std::string_view format, int* dropped) {
    std::lock_guard lock(mu_);
    auto now = clock_.SteadyNow();
    auto it = buckets_.find(format);
    if (it == buckets_.end()) {
      // The least recently used format is forgotten with its dropped count; its next line starts
      // with a full bucket.
      if (static_cast<int>(buckets_.size()) >= max_formats_ && !order_.empty()) {
        buckets_.erase(order_.back());
        order_.pop_back();
      }
      order_.emplace_front(format);
      it = buckets_.emplace(std::string(format), Bucket{.tokens = burst_, .refilled = now}).first;
      it->second.lru = order_.begin();
    } else {
      // splice relinks the node itself, so the iterator stored in the bucket stays valid.
      order_.splice(order_.begin(), order_, it->second.lru);
    }
    Bucket& b = it->second;
    if (interval_ > base::Duration::zero() && now > b.refilled) {
      // Counts whole intervals. With 10 minutes and 25 elapsed, n is 2 and refilled advances 20
      // minutes, so the 5 leftover minutes count toward the next token.
      auto n = (now - b.refilled) / interval_;
      if (n > 0) {
        b.tokens = static_cast<int>(std::min<int64_t>(burst_, b.tokens + n));
        b.refilled += n * std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval_);
        if (b.tokens == burst_) b.refilled = now;
      }
    }
    // Hysteresis: with burst 2, one refilled token is not enough to unblock.
    if (b.blocked && b.tokens < burst_) {
      b.dropped++;
      return Verdict::kBlock;
    }
    b.blocked = false;
    *dropped = std::exchange(b.dropped, 0);
    if (b.tokens == 0) {  // burst of zero: nothing is ever written
      b.dropped++;
      return Verdict::kBlock;
    }
    // With burst 2, the second line in a row is written and followed by the warning, and the third
    // is dropped.
    if (--b.tokens == 0) {
      b.blocked = true;
      return Verdict::kWarn;
    }
    return Verdict::kAllow;
  }

  base::Logf logf_;
  base::Duration interval_;
  int burst_;
  int max_formats_;
  base::Clock& clock_;
  std::mutex mu_;
  std::list<std::string> order_;  // most recently used first
  std::map<std::string, Bucket, std::less<>> buckets_;
};

}  // namespace

base::Logf RateLimitedFnWithClock(base::Logf logf, base::Duration interval, int burst, int max_formats,
                                  base::Clock& clock) {
  // Read once per wrapper; with "all" no limiter is built.
  if (envknob::String("OV_DEBUG_LOG_RATE") == "all") return logf;
  auto limiter = std::make_shared<Limiter>(std::move(logf), interval, burst, max_formats, clock);
  return [limiter](const base::LogLine& line) { limiter->Write(line); };
}

}  // namespace orvane::ovhttpproxy
