// A connection wrapper the hostile-server tests look through: it counts the
// bytes the client read, keeps every write as its own piece, and can wait
// for input on an idle connection without handing it to the client yet.
#pragma once

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/conn/tcp_dialer.h"
#include "base/format.h"
#include "support/poll_until.h"

namespace orvane::testing {

// What a tapped connection saw; outlives the connection.
class TapStats {
 public:
  void AddRead(int64_t n) {
    std::lock_guard lock(mu_);
    read_ += n;
    cv_.notify_all();
  }
  void AddWrite(std::string_view data) {
    std::lock_guard lock(mu_);
    writes_.emplace_back(data);
  }
  // Blocks until the client has read at least `n` bytes from the peer.
  void WaitBytesRead(int64_t n) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, orvane::testing::kWaitLimit, [&] { return read_ >= n; })) orvane::testing::AbortStuck(base::Sprintf("the client to read %d bytes", n));
  }
  int64_t BytesRead() const {
    std::lock_guard lock(mu_);
    return read_;
  }
  std::vector<std::string> Writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int64_t read_ = 0;
  std::vector<std::string> writes_;
};

class TapConn final : public net::Conn {
 public:
  TapConn(net::ConnPtr inner, std::shared_ptr<TapStats> stats) : inner_(std::move(inner)), stats_(std::move(stats)) {}

  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    {
      std::lock_guard lock(mu_);
      if (!stash_.empty()) {
        size_t n = std::min(buf.size(), stash_.size());
        std::memcpy(buf.data(), stash_.data(), n);
        stash_.erase(0, n);
        return n;
      }
      if (stash_end_) return base::Fail(base::EofError());
    }
    auto n = inner_->Read(ctx, buf);
    if (n) stats_->AddRead(static_cast<int64_t>(*n));
    return n;
  }
  base::Error Write(const base::Context& ctx, std::string_view data) override {
    stats_->AddWrite(data);
    return inner_->Write(ctx, data);
  }
  bool ReadReady() override {
    {
      std::lock_guard lock(mu_);
      if (!stash_.empty() || stash_end_) return true;
    }
    return inner_->ReadReady();
  }
  base::Error CloseWrite() override { return inner_->CloseWrite(); }
  void Close() override { inner_->Close(); }
  std::string RemoteAddr() const override { return inner_->RemoteAddr(); }

  // Blocks until the peer sends something or ends the stream; what came is
  // kept for the next Read. Only while nobody else reads (an idle connection).
  void AwaitInput() {
    char buf[4096];
    auto n = inner_->Read(base::Context::Background(), buf);
    std::lock_guard lock(mu_);
    if (n) {
      stash_.append(buf, *n);
    } else {
      stash_end_ = true;
    }
  }

 private:
  net::ConnPtr inner_;
  std::shared_ptr<TapStats> stats_;
  std::mutex mu_;
  std::string stash_;
  bool stash_end_ = false;
};

// Dials over TCP and wraps every connection in a TapConn.
class TapDialer {
 public:
  net::DialFunc Func() {
    return [this](const base::Context& ctx, std::string_view network, std::string_view address)
               -> base::Result<net::ConnPtr> {
      auto c = net::TcpDialer{}.Dial(ctx, network, address);
      if (!c) return base::Fail(c.error());
      auto stats = std::make_shared<TapStats>();
      auto tap = std::make_unique<TapConn>(std::move(*c), stats);
      std::lock_guard lock(mu_);
      conns_.push_back(tap.get());
      stats_.push_back(std::move(stats));
      cv_.notify_all();
      return net::ConnPtr(std::move(tap));
    };
  }
  size_t Count() const {
    std::lock_guard lock(mu_);
    return stats_.size();
  }
  // What the i-th connection (from 0) saw; waits until it has been dialled.
  TapStats& Stats(size_t i) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, orvane::testing::kWaitLimit, [&] { return stats_.size() > i; })) orvane::testing::AbortStuck(base::Sprintf("connection %d to be dialled", i));
    return *stats_[i];
  }
  // The i-th connection itself: valid only while its owner keeps it.
  TapConn& Conn(size_t i) const {
    std::lock_guard lock(mu_);
    return *conns_.at(i);
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<TapConn*> conns_;
  std::vector<std::shared_ptr<TapStats>> stats_;
};

}  // namespace orvane::testing
