// The security identifiers of the current process's user. Windows only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/win/windows_lean.h"

namespace orvane::winutil {

// The token's user and primary group. The SIDs point into buffers the record
// owns, so they stay valid for as long as the record (moves keep them valid).
class UserSIDs {
 public:
  PSID User() const;
  PSID PrimaryGroup() const;

 private:
  friend base::Result<UserSIDs> GetCurrentUserSIDs();
  std::vector<uint8_t> user_buf_;   // TOKEN_USER
  std::vector<uint8_t> group_buf_;  // TOKEN_PRIMARY_GROUP
};

// Reads both from the current process's token. Any thread.
[[nodiscard]] base::Result<UserSIDs> GetCurrentUserSIDs();

}  // namespace orvane::winutil
