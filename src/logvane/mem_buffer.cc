/*
 * A bounded record queue: writers append under a mutex, and the single reader pops entries.
 */
#include "logvane/mem_buffer.h"

#include "base/format.h"

namespace orvane::logvane {

MemBuffer::MemBuffer(bool low_mem) : capacity_(low_mem ? 64 : 256) {}

WriteResult MemBuffer::Write(std::string_view record) {
  std::lock_guard lock(mu_);
  if (pending_.size() >= capacity_) {
    ++drop_count_;
    return {0, base::Error("logvane: buffer full")};
  }
  pending_.push_back(Entry{std::string(record), drop_count_});
  drop_count_ = 0;
  return {record.size(), {}};
}

ReadLineResult MemBuffer::TryReadLine() {
  if (next_) {
    current_ = std::move(*next_);
    next_.reset();
    return {current_, {}};
  }
  Entry e;
  {
    std::lock_guard lock(mu_);
    if (pending_.empty()) return {};
    e = std::move(pending_.front());
    pending_.pop_front();
  }
  // If 3 writes were refused before this entry, the reader gets the notice first. This entry comes
  // on the next call, from next_ and without the lock.
  if (e.drop_count > 0) {
    next_ = std::move(e.msg);
    current_ = base::Sprintf("----------- %d logs dropped ----------", e.drop_count);
    return {current_, {}};
  }
  current_ = std::move(e.msg);
  return {current_, {}};
}

}  // namespace orvane::logvane
