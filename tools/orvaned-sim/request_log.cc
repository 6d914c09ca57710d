/*
 * Records each request in arrival order under one mutex and wakes waiters through one condition
 * variable: Record appends and notifies, WaitFor rescans under the lock for the count-th match,
 * and Close makes pending and later waits fail with Canceled rather than sleep out their timeout.
 */
#include "request_log.h"

#include "base/format.h"

namespace orvane::sim {

bool PatternMatches(std::string_view pattern, std::string_view text) {
  if (!pattern.empty() && pattern.back() == '*') return text.starts_with(pattern.substr(0, pattern.size() - 1));
  return pattern == text;
}

bool RequestPattern::Matches(const RecordedRequest& r) const {
  if (r.index < after || (!method.empty() && method != r.method) || !PatternMatches(target, r.target)) return false;
  for (const auto& part : contains) {
    if (r.raw.find(part) == std::string::npos) return false;
  }
  return true;
}

std::string RequestPattern::Describe() const {
  std::string out = (method.empty() ? std::string("any method") : method) + " " + target;
  for (const auto& part : contains) out += base::Sprintf(" containing %q", part);
  if (after > 0) out += base::Sprintf(" from request %d on", after);
  return out;
}

void RequestLog::Record(std::string method, std::string target, std::string raw) {
  std::lock_guard lock(mu_);
  // The index is the size before the push, so indexes run 0, 1, 2 and equal each request's
  // position in requests_.
  requests_.push_back({std::move(method), std::move(target), std::move(raw), requests_.size()});
  arrived_.notify_all();
}

std::vector<RecordedRequest> RequestLog::All() const {
  std::lock_guard lock(mu_);
  return requests_;
}

size_t RequestLog::Size() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

base::Result<RecordedRequest> RequestLog::WaitFor(const RequestPattern& pattern, size_t count,
                                                  std::chrono::milliseconds timeout) const {
  if (count == 0) count = 1;
  std::unique_lock lock(mu_);
  size_t seen = 0, checked = 0;
  const RecordedRequest* found = nullptr;
  auto reached = [&] {
    // checked survives between wakeups, so each request is tested once however often the waiter
    // wakes; with count 2, matches at indexes 1 and 4 give the request at 4.
    for (; checked < requests_.size() && !found; ++checked) {
      if (pattern.Matches(requests_[checked]) && ++seen == count) found = &requests_[checked];
    }
    return found != nullptr || closed_;
  };
  arrived_.wait_for(lock, timeout, reached);
  // A match wins over closing: a wait already satisfied returns its request even when the log is
  // closed.
  if (found) return *found;
  if (closed_) {
    return base::Fail(base::Error(base::Sprintf("simulator stopped while waiting for %s", pattern.Describe()),
                                  base::ErrorKind::kCanceled));
  }
  std::string received;
  for (const auto& r : requests_) received += base::Sprintf("\n  %d: %s %s", r.index, r.method, r.target);
  return base::Fail(base::Error(base::Sprintf("no request %s (number %d of its kind) within %v; received:%s",
                                              pattern.Describe(), count, timeout,
                                              received.empty() ? std::string(" none") : received),
                                base::ErrorKind::kTimeout));
}

void RequestLog::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  arrived_.notify_all();
}

}  // namespace orvane::sim
