// A reader that reports every read of the reader it wraps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "net/http/body.h"

namespace orvane::shareui {

class ProgressReader final : public net::http::Reader {
 public:
  ProgressReader(std::unique_ptr<net::http::Reader> inner, std::function<void(int64_t)> progress)
      : inner_(std::move(inner)), progress_(std::move(progress)) {}

  // Passes the number of bytes just read (0 on an error or at the end) to
  // the callback, then returns the inner reader's count or error unchanged.
  [[nodiscard]] base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    base::Result<size_t> n = inner_->Read(ctx, buf);
    if (progress_) progress_(n ? static_cast<int64_t>(*n) : 0);
    return n;
  }

 private:
  std::unique_ptr<net::http::Reader> inner_;
  std::function<void(int64_t)> progress_;
};

}  // namespace orvane::shareui
