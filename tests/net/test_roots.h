// Makes the fixture's test root trusted as a "system" root for this process:
// Linux points OpenSSL's default store at it (SSL_CERT_FILE, read when the
// system store is first used); Windows adds it to the current user's ROOT
// store, which Wine allows without a prompt, and removes it again.
#pragma once

#include <string>

namespace orvane::testing {

[[nodiscard]] bool TrustTestRoot(const std::string& pem);
void UntrustTestRoot(const std::string& pem);

}  // namespace orvane::testing
