// The in-memory queue the uploader uses when it has no buffer files:
// bounded, refusing rather than blocking, and counting what it refused.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "logvane/io.h"

namespace orvane::logvane {

class MemBuffer final : public Buffer {
 public:
  // Capacity 256 records, or 64 with low_mem.
  explicit MemBuffer(bool low_mem);

  // Stores a copy of the record. A full queue refuses it with
  // "logvane: buffer full" and counts it as dropped.
  WriteResult Write(std::string_view record) override;
  // The next record; a record that follows refused ones is preceded by the
  // line "----------- N logs dropped ----------".
  ReadLineResult TryReadLine() override;

 private:
  struct Entry {
    std::string msg;
    int drop_count;
  };
  const size_t capacity_;
  std::mutex mu_;
  std::deque<Entry> pending_;
  int drop_count_ = 0;
  // Reader-side state (upload task only).
  std::optional<std::string> next_;
  std::string current_;
};

}  // namespace orvane::logvane
