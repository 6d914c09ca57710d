// Shared helpers of the uploader tests: a buffer the test feeds by hand and
// a writer that keeps what was echoed.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/duration.h"
#include "logvane/io.h"

namespace orvane::logvane::testing {

// Records every write; the reader sees only lines the test pushes (or,
// with `feed_writes`, what was written too).
class ScriptedBuffer : public Buffer {
 public:
  explicit ScriptedBuffer(bool feed_writes = false) : feed_writes_(feed_writes) {}

  WriteResult Write(std::string_view bytes) override {
    std::lock_guard lock(mu_);
    writes_.emplace_back(bytes);
    if (feed_writes_) lines_.emplace_back(bytes);
    cv_.notify_all();
    return {bytes.size(), {}};
  }
  ReadLineResult TryReadLine() override {
    std::lock_guard lock(mu_);
    ++reads_;
    cv_.notify_all();
    if (lines_.empty() || hold_) return {};
    current_ = std::move(lines_.front());
    lines_.pop_front();
    if (current_.err) return {std::nullopt, current_.err};
    return {current_.text, {}};
  }
  base::Error Commit() override {
    std::lock_guard lock(mu_);
    ++commits_;
    return {};
  }

  // While held, the reader sees nothing (so a test can queue a whole batch).
  void Hold(bool hold) {
    std::lock_guard lock(mu_);
    hold_ = hold;
  }
  void Push(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(Item{std::move(line), {}});
  }
  void PushError(base::Error err) {
    std::lock_guard lock(mu_);
    lines_.push_back(Item{{}, std::move(err)});
  }
  std::vector<std::string> writes() {
    std::lock_guard lock(mu_);
    return writes_;
  }
  int reads() {
    std::lock_guard lock(mu_);
    return reads_;
  }
  // How often the uploader said that what it read was delivered.
  int commits() {
    std::lock_guard lock(mu_);
    return commits_;
  }
  // Waits (real time, bounded) until the reader has asked at least n times.
  bool WaitForReads(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return reads_ >= n; });
  }
  bool WaitForWrites(size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return writes_.size() >= n; });
  }

 private:
  struct Item {
    Item() = default;
    Item(std::string_view t) : text(t) {}
    Item(std::string t, base::Error e) : text(std::move(t)), err(std::move(e)) {}
    std::string text;
    base::Error err;
  };
  const bool feed_writes_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> writes_;
  std::deque<Item> lines_;
  Item current_;
  int reads_ = 0;
  int commits_ = 0;
  bool hold_ = false;
};

class CaptureWriter : public Writer {
 public:
  WriteResult Write(std::string_view bytes) override {
    std::lock_guard lock(mu_);
    text_.append(bytes);
    cv_.notify_all();
    return {bytes.size(), {}};
  }
  std::string text() {
    std::lock_guard lock(mu_);
    return text_;
  }
  bool WaitFor(std::string_view needle) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20),
                        [&] { return text_.find(needle) != std::string::npos; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
};

}  // namespace orvane::logvane::testing
