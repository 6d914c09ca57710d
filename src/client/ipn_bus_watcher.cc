/*
 * Reads a stream of notifications from an HTTP response body, feeding the decoder chunks that may
 * hold part of a message or several. Next runs the reads, and Close may be called from another
 * thread; mu_ guards closed_ and reading_. Once Next has failed, the error is kept, and every
 * later call returns it again.
 */
#include "client/ipn_bus_watcher.h"

namespace orvane::client {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

base::Error ClosedBodyError() {
  return base::Error("http: read on closed response body", base::ErrorKind::kClosed);
}

}  // namespace

IPNBusWatcher::IPNBusWatcher(const base::Context& ctx, net::http::Response response)
    : ctx_(ctx), read_scope_(base::Context::WithCancel(ctx)), response_(std::move(response)) {}

IPNBusWatcher::~IPNBusWatcher() { (void)Close(); }

base::Error IPNBusWatcher::Fail(base::Error err) {
  // When the caller's context has ended, its error replaces what the read or the decoder reported.
  if (ctx_.Done()) err = ctx_.Err();
  failed_ = err;
  return err;
}

base::Result<ipn::Notify> IPNBusWatcher::Next() {
  if (failed_) return base::Fail(failed_);
  std::string buf;
  for (;;) {
    if (!pending_.empty()) {
      std::string_view input = pending_;
      auto n = dec_.Next(input);
      if (!n) return base::Fail(Fail(n.error()));
      // The decoder advances input past what it consumed. Only that prefix is dropped, so a
      // partial message waits for the next chunk.
      pending_.erase(0, pending_.size() - input.size());
      if (*n) return std::move(**n);
    }
    {
      std::lock_guard lock(mu_);
      if (closed_) return base::Fail(Fail(ClosedBodyError()));
      reading_ = true;
    }
    buf.resize(kReadChunk);
    auto got = response_.body->Read(read_scope_.first, std::span<char>(buf.data(), buf.size()));
    {
      std::lock_guard lock(mu_);
      reading_ = false;
      if (closed_) {
        response_.body->Close();
        return base::Fail(Fail(ClosedBodyError()));
      }
    }
    if (!got) {
      if (base::Is(got.error(), base::ErrorKind::kEof)) return base::Fail(Fail(dec_.Finish()));
      return base::Fail(Fail(got.error()));
    }
    pending_.append(buf.data(), *got);
  }
}

base::Error IPNBusWatcher::Close() {
  std::lock_guard lock(mu_);
  if (closed_) return {};
  closed_ = true;
  // A blocked read returns once its context ends; the reader then closes the
  // body itself, so the body is never closed under a running read.
  read_scope_.second();
  if (!reading_) response_.body->Close();
  return {};
}

}  // namespace orvane::client
