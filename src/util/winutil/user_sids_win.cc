/*
 * Reads the current process token's user and primary group into byte buffers that UserSIDs keeps,
 * each through TokenInfo's size-then-read sequence; the accessors reinterpret those buffers as the
 * token structures.
 */
#include "util/winutil/user_sids.h"

#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"

namespace orvane::winutil {
namespace {

// GetTokenInformation's two-call pattern: learn the size, then read.
base::Result<std::vector<uint8_t>> TokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS cls) {
  DWORD size = 0;
  // The sizing call passes no buffer, so failure with ERROR_INSUFFICIENT_BUFFER is the expected
  // outcome; any other error is returned as is.
  if (!::GetTokenInformation(token, cls, nullptr, 0, &size)) {
    DWORD code = ::GetLastError();
    if (code != ERROR_INSUFFICIENT_BUFFER) return base::Fail(base::win::ErrnoError(code));
  }
  std::vector<uint8_t> buf(size);
  if (!::GetTokenInformation(token, cls, buf.data(), size, &size)) {
    return base::Fail(base::win::LastError());
  }
  return buf;
}

}  // namespace

PSID UserSIDs::User() const {
  // The SID pointer inside TOKEN_USER points into this same buffer, so it follows the buffer's
  // heap storage when the record is moved.
  return reinterpret_cast<const TOKEN_USER*>(user_buf_.data())->User.Sid;
}

PSID UserSIDs::PrimaryGroup() const {
  return reinterpret_cast<const TOKEN_PRIMARY_GROUP*>(group_buf_.data())->PrimaryGroup;
}

base::Result<UserSIDs> GetCurrentUserSIDs() {
  base::win::UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.receive())) {
    return base::Fail(base::win::LastError());
  }
  auto user = TokenInfo(token.get(), TokenUser);
  if (!user) return base::Fail(user.error());
  auto group = TokenInfo(token.get(), TokenPrimaryGroup);
  if (!group) return base::Fail(group.error());
  UserSIDs sids;
  sids.user_buf_ = std::move(*user);
  sids.group_buf_ = std::move(*group);
  return sids;
}

}  // namespace orvane::winutil
