// Decodes the notification stream (Notify objects back to back, optional
// white space between them) as its bytes arrive, straight into records.
// Feed it the body in pieces of any size; each notification comes out as
// soon as its closing brace has been fed.
//
// Errors are final (malformed JSON, a member of the wrong kind, a bad key or
// address text): every later call returns the same error. Not thread-safe;
// one reader drives a decoder.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ipn/notify.h"

namespace orvane::ipn {

class NotifyStreamDecoder {
 public:
  NotifyStreamDecoder();
  ~NotifyStreamDecoder();
  NotifyStreamDecoder(NotifyStreamDecoder&&) noexcept;
  NotifyStreamDecoder& operator=(NotifyStreamDecoder&&) noexcept;

  // Consumes bytes from the front of `input` up to the end of the next
  // notification and returns it; when none ends within `input`, consumes all
  // of it and returns none. `input` is advanced past what was consumed.
  [[nodiscard]] base::Result<std::optional<Notify>> Next(std::string_view& input);

  // Decodes everything in `chunk`, appending each completed notification to `out`.
  [[nodiscard]] base::Error Write(std::string_view chunk, std::vector<Notify>& out);

  // True while a notification has begun and not yet ended.
  bool InNotify() const;

  // The stream has ended: an error of kind kEof ("EOF") between
  // notifications, kUnexpectedEof ("unexpected EOF") inside one, or the
  // earlier error.
  [[nodiscard]] base::Error Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::ipn
