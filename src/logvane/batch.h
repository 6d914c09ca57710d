// Collecting one upload batch from the buffer: "[" + records joined by ","
// + "]", closed once it reaches 256 KiB. Raw lines (not a JSON object) are
// echoed with a one-time explanation and re-encoded as text records.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "logvane/io.h"

namespace orvane::logvane {

inline constexpr size_t kMaxBatchSize = 262144;

class BatchCollector {
 public:
  // `buffer` and `echo` must outlive the collector; `metrics` may be null.
  BatchCollector(Buffer& buffer, std::shared_ptr<Writer> echo, std::function<std::string()> metrics,
                 bool low_mem)
      : buffer_(buffer), echo_(std::move(echo)), metrics_(std::move(metrics)), lowMem_(low_mem) {}

  // Fills `scratch` (reused; its capacity is kept) with the next batch. When
  // nothing waits and the batch is still empty, calls `wait`: true means
  // "woken, read again", false "stop". Returns false when the batch holds no
  // record. One thread only (the upload task).
  bool Collect(std::string& scratch, const std::function<bool()>& wait);

 private:
  void echo(std::string_view text);

  Buffer& buffer_;
  std::shared_ptr<Writer> echo_;
  std::function<std::string()> metrics_;
  bool lowMem_;
  bool explainedRaw_ = false;
  std::string entry_;
};

}  // namespace orvane::logvane
