#include "ipn/notify_stream_decoder.h"

#include "types/jsoncodec/stream_decoder.h"

namespace orvane::ipn {

// The notification being filled lives beside the decoder that fills it, at
// an address that stays put when the NotifyStreamDecoder moves.
struct NotifyStreamDecoder::Impl {
  Impl() : decoder(jsoncodec::Slot{&jsoncodec::TypeOf<Notify>(), &pending}) {}
  Notify pending;
  jsoncodec::StreamDecoder decoder;
};

NotifyStreamDecoder::NotifyStreamDecoder() : impl_(std::make_unique<Impl>()) {}
NotifyStreamDecoder::~NotifyStreamDecoder() = default;
NotifyStreamDecoder::NotifyStreamDecoder(NotifyStreamDecoder&&) noexcept = default;
NotifyStreamDecoder& NotifyStreamDecoder::operator=(NotifyStreamDecoder&&) noexcept = default;

base::Result<std::optional<Notify>> NotifyStreamDecoder::Next(std::string_view& input) {
  // An empty input still reports an earlier error.
  do {
    auto step = impl_->decoder.Write(input);
    if (!step) return base::Fail(step.error());
    input.remove_prefix(step->consumed);
    if (step->value_done) {
      Notify done = std::move(impl_->pending);
      impl_->pending = Notify{};
      return std::optional<Notify>(std::move(done));
    }
  } while (!input.empty());
  return std::optional<Notify>();
}

base::Error NotifyStreamDecoder::Write(std::string_view chunk, std::vector<Notify>& out) {
  do {
    auto n = Next(chunk);
    if (!n) return n.error();
    if (*n) out.push_back(std::move(**n));
  } while (!chunk.empty());
  return {};
}

bool NotifyStreamDecoder::InNotify() const { return impl_->decoder.InValue(); }

base::Error NotifyStreamDecoder::Finish() { return impl_->decoder.Finish(); }

}  // namespace orvane::ipn
