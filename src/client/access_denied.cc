/*
 * Builds access-denied errors as a chain over one shared mark: the outer error adds the prefix and
 * the middle one holds the daemon's message.
 */
#include "client/access_denied.h"

#include <string>

namespace orvane::client {
namespace {

// The mark every access-denied error wraps; immutable once made.
const base::Error& Mark() {
  // Because this is a function-local static, every error built here wraps the same object.
  static const base::Error mark("access denied", base::ErrorKind::kPermission);
  return mark;
}

}  // namespace

base::Error AccessDeniedError(std::string_view message) {
  base::Error daemon_message = base::Error::Wrap(std::string(message), Mark());
  return base::Error::Wrap("Access denied: " + std::string(message), daemon_message)
      .WithKind(base::ErrorKind::kPermission);
}

bool IsAccessDenied(const base::Error& err) { return base::Is(err, Mark()); }

}  // namespace orvane::client
