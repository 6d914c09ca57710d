// Errors as values. An empty Error means success; a non-empty one carries a
// message, optionally the error it wraps (what "%w" keeps), an OS error code
// and a kind that callers test with Is().
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::base {

enum class ErrorKind {
  kNone = 0,          // no particular kind; compare by message or OS code
  kCanceled,          // the Context was canceled
  kDeadlineExceeded,  // the Context's deadline passed
  kNotExist,          // file, key, value or object does not exist
  kExist,             // already exists
  kPermission,        // access denied
  kEof,               // end of stream (io.EOF)
  kUnexpectedEof,     // stream ended inside a unit that needed more bytes
  kTimeout,           // an operation's own time limit passed
  kClosed,            // use of a closed object
  kInvalidArgument,   // bad input from the caller
  kUnsupported,       // not available on this platform or build
};

// Every function returning an Error must have it looked at: a dropped error
// is a warning (an error in the -Werror builds). Ignoring one on purpose is
// an explicit (void) with a comment saying why.
class [[nodiscard]] Error {
 public:
  // The success value.
  Error() = default;

  // A new error with a message and an optional kind.
  explicit Error(std::string message, ErrorKind kind = ErrorKind::kNone);

  // Builds an error that wraps `cause`; `message` is the whole text (callers
  // usually include the cause's text, as Errorf("...: %w", cause) does).
  static Error Wrap(std::string message, Error cause);

  // An error from the OS with its numeric code (GetLastError / errno /
  // HRESULT). The kind is derived from well-known codes (not found, access
  // denied, already exists) when `kind` is kNone.
  static Error FromOs(std::string message, uint32_t code, ErrorKind kind = ErrorKind::kNone);

  // True when this holds an error (Go's err != nil).
  explicit operator bool() const { return impl_ != nullptr; }
  bool ok() const { return impl_ == nullptr; }

  // The error's text; empty for success.
  const std::string& message() const;
  ErrorKind kind() const;
  std::optional<uint32_t> os_code() const;
  // The wrapped error, or success when there is none.
  Error cause() const;

  // Same error with a kind set (for errors built from formatted texts).
  Error WithKind(ErrorKind kind) const;
  Error WithOsCode(uint32_t code) const;

  // Identity comparison: the same error value (copied), as Go compares
  // sentinel errors.
  bool SameAs(const Error& other) const { return impl_ == other.impl_; }

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

// True when err or any error it wraps has this kind.
bool Is(const Error& err, ErrorKind kind);
// True when err or any error it wraps is `target` (SameAs).
bool Is(const Error& err, const Error& target);
// The first error in err's chain with an OS code, if any.
std::optional<uint32_t> OsCode(const Error& err);

template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for returning an error from a function that returns Result<T>.
inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }

// Errors of the standard kinds with the texts Go uses for them.
Error CanceledError();          // "context canceled"
Error DeadlineExceededError();  // "context deadline exceeded"
Error EofError();               // "EOF"
Error UnexpectedEofError();     // "unexpected EOF"

}  // namespace orvane::base
