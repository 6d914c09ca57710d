/*
 * Implements Error as a shared pointer to an immutable Impl that holds the message, kind, optional
 * OS code and wrapped cause. A null pointer means success, so every accessor falls back to an
 * empty or none value. Wrap and FromOs each build a fresh Impl, and WithKind and WithOsCode copy
 * the Impl, so existing copies keep their old values. Is and OsCode walk the cause chain from the
 * outermost error inward. Each sentinel factory hands out copies of one static value, so SameAs
 * matches them across calls.
 */
#include "base/error.h"

namespace orvane::base {

// Copies of an Error share one Impl, and impl_ points to const, so nothing changes it after it is
// built. Because cause is itself an Error, a wrapped chain is a list of shared Impls.
struct Error::Impl {
  std::string message;
  ErrorKind kind = ErrorKind::kNone;
  std::optional<uint32_t> os_code;
  Error cause;
};

namespace {
// Lets message() return a reference for success without allocating; the static lives until the
// program ends.
const std::string& EmptyString() {
  static const std::string empty;
  return empty;
}

// The same number means different things on Windows and POSIX, so the table is chosen at compile
// time. An unlisted code gives kNone, and such an error is then told apart only by its code.
ErrorKind KindFromOsCode(uint32_t code) {
#ifdef _WIN32
  switch (code) {
    case 2:    // ERROR_FILE_NOT_FOUND
    case 3:    // ERROR_PATH_NOT_FOUND
      return ErrorKind::kNotExist;
    case 5:    // ERROR_ACCESS_DENIED
      return ErrorKind::kPermission;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      return ErrorKind::kExist;
    case 1460:  // ERROR_TIMEOUT
      return ErrorKind::kTimeout;
    default:
      return ErrorKind::kNone;
  }
#else
  switch (code) {
    case 2:  // ENOENT
      return ErrorKind::kNotExist;
    case 1:   // EPERM
    case 13:  // EACCES
      return ErrorKind::kPermission;
    case 17:  // EEXIST
      return ErrorKind::kExist;
    case 110:  // ETIMEDOUT
      return ErrorKind::kTimeout;
    default:
      return ErrorKind::kNone;
  }
#endif
}
}  // namespace

Error::Error(std::string message, ErrorKind kind) {
  auto impl = std::make_shared<Impl>();
  impl->message = std::move(message);
  impl->kind = kind;
  impl_ = std::move(impl);
}

// The wrapper keeps kind kNone and no OS code of its own; Is and OsCode still reach the cause's
// values by walking the chain.
Error Error::Wrap(std::string message, Error cause) {
  auto impl = std::make_shared<Impl>();
  impl->message = std::move(message);
  impl->cause = std::move(cause);
  Error e;
  e.impl_ = std::move(impl);
  return e;
}

Error Error::FromOs(std::string message, uint32_t code, ErrorKind kind) {
  auto impl = std::make_shared<Impl>();
  impl->message = std::move(message);
  impl->os_code = code;
  // An explicit kind wins even over a known code. For example, FromOs("open", 2) on POSIX gets
  // kNotExist, while FromOs("open", 2, ErrorKind::kClosed) keeps kClosed.
  impl->kind = kind == ErrorKind::kNone ? KindFromOsCode(code) : kind;
  Error e;
  e.impl_ = std::move(impl);
  return e;
}

const std::string& Error::message() const { return impl_ ? impl_->message : EmptyString(); }
ErrorKind Error::kind() const { return impl_ ? impl_->kind : ErrorKind::kNone; }
std::optional<uint32_t> Error::os_code() const {
  return impl_ ? impl_->os_code : std::nullopt;
}
Error Error::cause() const { return impl_ ? impl_->cause : Error(); }

Error Error::WithKind(ErrorKind kind) const {
  if (!impl_) return *this;
  // Copies the Impl so other holders of the original keep the old kind; the cause stays shared.
  auto impl = std::make_shared<Impl>(*impl_);
  impl->kind = kind;
  Error e;
  e.impl_ = std::move(impl);
  return e;
}

Error Error::WithOsCode(uint32_t code) const {
  if (!impl_) return *this;
  auto impl = std::make_shared<Impl>(*impl_);
  impl->os_code = code;
  Error e;
  e.impl_ = std::move(impl);
  return e;
}

bool Is(const Error& err, ErrorKind kind) {
  // Checks the wrapper's kind first, then each cause in turn; the loop ends at the first success
  // value.
  for (Error e = err; e; e = e.cause()) {
    if (e.kind() == kind) return true;
  }
  return false;
}

bool Is(const Error& err, const Error& target) {
  for (Error e = err; e; e = e.cause()) {
    // Matches by identity, not by text, so two separately built errors with equal messages do not
    // match.
    if (e.SameAs(target)) return true;
  }
  return false;
}

std::optional<uint32_t> OsCode(const Error& err) {
  for (Error e = err; e; e = e.cause()) {
    // Returns the outermost code. A wrapper given WithOsCode therefore hides any code deeper in
    // the chain.
    if (e.os_code()) return e.os_code();
  }
  return std::nullopt;
}

Error CanceledError() {
  // Each call returns a copy of the same Impl, which is what lets Is(err, CanceledError()) match.
  static const Error e("context canceled", ErrorKind::kCanceled);
  return e;
}
Error DeadlineExceededError() {
  static const Error e("context deadline exceeded", ErrorKind::kDeadlineExceeded);
  return e;
}
Error EofError() {
  static const Error e("EOF", ErrorKind::kEof);
  return e;
}
Error UnexpectedEofError() {
  static const Error e("unexpected EOF", ErrorKind::kUnexpectedEof);
  return e;
}

}  // namespace orvane::base
