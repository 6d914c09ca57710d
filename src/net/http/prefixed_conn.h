// A connection that first yields bytes already read from it (what followed
// a proxy's CONNECT answer). Internal to net/http.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "net/conn/conn.h"

namespace orvane::net::http::internal {

// Serves prefix_ until pos_ reaches its end, then passes every read to inner_. Writes, closing and
// the remote address always go straight to inner_.
class PrefixedConn final : public Conn {
 public:
  PrefixedConn(std::string prefix, ConnPtr inner) : prefix_(std::move(prefix)), inner_(std::move(inner)) {}

  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    if (ctx.Done()) return base::Fail(ctx.Err());
    if (pos_ < prefix_.size()) {
      // One read never mixes prefix and inner bytes. Ten prefix bytes read into a 4-byte buffer
      // come back as 4, 4 and 2, and only later reads reach inner_.
      size_t n = std::min(buf.size(), prefix_.size() - pos_);
      std::memcpy(buf.data(), prefix_.data() + pos_, n);
      pos_ += n;
      return n;
    }
    return inner_->Read(ctx, buf);
  }
  // Prefix bytes not yet returned count as readable data.
  bool ReadReady() override { return pos_ < prefix_.size() || inner_->ReadReady(); }
  base::Error Write(const base::Context& ctx, std::string_view data) override { return inner_->Write(ctx, data); }
  base::Error CloseWrite() override { return inner_->CloseWrite(); }
  void Close() override { inner_->Close(); }
  std::string RemoteAddr() const override { return inner_->RemoteAddr(); }

 private:
  std::string prefix_;
  size_t pos_ = 0;
  ConnPtr inner_;
};

}  // namespace orvane::net::http::internal
